#include "tlinst/display.h"

#include "platform/text_encoding.h"
#include "settings/outputs.h"
#include "settings/statistic_names.h"
#include "settings/tagged_settings.h"
#include "tlinst/config_file.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace tally {

namespace {

std::string_view directoryOf(std::string_view path) {
    auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

// A name beginning at the root or with a drive letter does not depend on
// the directory that tally runs in.
bool isAbsolute(std::string_view path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A drive letter and then no root: "C:logs\".
bool isDriveRelative(std::string_view path) {
    return isAbsolute(path) && path[0] != '/' && path[0] != '\\' &&
           (path.size() == 2 || (path[2] != '/' && path[2] != '\\'));
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// One spelling per file for names that do not exist yet: either separator,
// no "." steps or doubled separators, and ".." taken back where it can be;
// with `foldCase`, any letter case too (DOS names ignore it).
std::string normalised(std::string_view path, bool foldCase = true) {
    auto fold = [&](char c) { return foldCase ? lower(c) : c; };
    std::string root;
    if (path.size() >= 2 && path[1] == ':') {
        root = {fold(path[0]), ':'};
        path.remove_prefix(2);
    }
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) root += '/';
    std::vector<std::string> parts;
    std::string part;
    auto step = [&] {
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    };
    for (char c : path) {
        if (c == '/' || c == '\\')
            step();
        else
            part += fold(c);
    }
    step();
    std::string joined = root;
    for (std::size_t i = 0; i < parts.size(); ++i)
        joined += (i ? "/" : "") + parts[i];
    return joined.empty() ? "." : joined;
}

// "C:logs\" goes from the current directory of drive C:, and tally runs in
// the configuration's directory. Where that directory is on drive C:, the
// name goes from it; on another drive, from C:'s current directory, which
// tally has from whoever starts it, as tlinst has.
std::string driveRelativeBesideConfig(Files& platform, std::string_view configFile,
                                      std::string_view path) {
    std::string_view directory = directoryOf(configFile);
    if (directory.empty()) return std::string(path);
    bool sameDrive;
    if (directory.size() >= 2 && directory[1] == ':')
        sameDrive = lower(directory[0]) == lower(path[0]);
    else if (directory.size() >= 2 && (directory[0] == '/' || directory[0] == '\\') &&
             (directory[1] == '/' || directory[1] == '\\'))
        sameDrive = false; // a network share
    else                   // on the current drive, whose root is "\"
        sameDrive = platform.sameFile("\\", (std::string(path.substr(0, 2)) + "\\").c_str());
    return sameDrive ? std::string(directory) + std::string(path.substr(2)) : std::string(path);
}

// A name from the root, for comparing it with one given from elsewhere: a
// relative name goes from the current directory, which both programs share.
std::string fromTheRoot(Files& platform, const std::string& path) {
    return isAbsolute(path) ? path : platform.currentDirectory() + "/" + path;
}

// A name that Windows reads as it stands ("\\?\C:\BBS\R.TXT"): no step of
// it is taken away or folded.
bool isVerbatim(std::string_view path) {
    return path.rfind(R"(\\?\)", 0) == 0;
}

// The directory that the system finds a file of this name in.
std::string directoryToCheck(Files& platform, std::string_view path) {
    const std::string seen = platform.systemName(path);
    if (!isVerbatim(seen)) return normalised(directoryOf(path), false);
    std::string directory(directoryOf(seen));
    if (directory.size() > 1 && directory[directory.size() - 2] != ':') directory.pop_back();
    return directory;
}

// tally cannot write a report to the console, under any of its names.
bool namesTheConsole(Files& platform, std::string_view path) {
    const std::string seen = platform.systemName(path);
    return seen == R"(\\.\CON)" || seen == R"(\\.\CONIN$)" || seen == R"(\\.\CONOUT$)";
}

bool sameName(Files& platform, const std::string& a, const std::string& b) {
    if (platform.sameFile(a.c_str(), b.c_str())) return true;
    FileInfo info;
    bool bothExist =
        platform.fileInfo(a.c_str(), info) == 0 && platform.fileInfo(b.c_str(), info) == 0;
    return !bothExist &&
           (normalised(fromTheRoot(platform, a)) == normalised(fromTheRoot(platform, b)) ||
            normalised(platform.systemName(a)) == normalised(platform.systemName(b)));
}

} // namespace

std::string besideConfig(std::string_view configFile, std::string_view path) {
    return isAbsolute(path) ? std::string(path)
                            : std::string(directoryOf(configFile)) + std::string(path);
}

std::string besideConfig(Files& platform, std::string_view configFile, std::string_view path) {
    return isDriveRelative(path) ? driveRelativeBesideConfig(platform, configFile, path)
                                 : besideConfig(configFile, path);
}

std::string printedSettings(const ReportConfig& config, std::optional<std::string_view> bbsName,
                            std::string_view afterRecord) {
    std::string lines;
    auto line = [&](std::string_view key, std::string_view value) {
        lines.append(key).append("=").append(value).append("\n");
    };
    line("log-dir", config.logDirectory.view());
    line("ansi-report", config.ansiReportPath.view());
    line("plain-report", config.plainReportPath.view());
    // Where the system's encoding lacks a character of the name, the name
    // is given in UTF-8, which holds them all; a name that is not ASCII says
    // how it is written.
    const std::string_view name = bbsName.value_or(builtInBbsName());
    std::string shown = systemFromCodePage437(name);
    std::string encoding = systemEncodingName();
    if (codePage437FromSystem(shown).bytes != name) {
        shown = utf8FromCodePage437(name);
        encoding = "UTF-8";
    }
    line("bbs-name", shown);
    if (!isAscii(name)) line("bbs-name-encoding", encoding);
    // The outputs beyond the reports only where they are set, so that a
    // site without them prints as it always did.
    for (const TaggedOutput& output : taggedOutputs) {
        if (auto path = settingValue(afterRecord, output.tag); path && !path->empty())
            line(output.key, *path);
    }
    for (const auto& entry : statisticNames)
        line(entry.name, config.shows(entry.statistic) ? "on" : "off");
    return lines;
}

CallerLogState findCallerLog(Files& platform, const ReportConfig& config,
                             std::string_view configFile) {
    CallerLogState log;
    log.path = besideConfig(platform, configFile, callerLogPath(config));
    Handle handle = noHandle;
    std::string found = platform.matchLetterCase(log.path);
    log.exists = platform.open(found.c_str(), readOnlyMode(platform), handle) == 0;
    if (log.exists) platform.close(handle);
    return log;
}

std::string readableSettings(const ReportConfig& config, std::string_view configFile,
                             const CallerLogState& log, std::optional<std::string_view> bbsName,
                             std::string_view afterRecord) {
    auto orElse = [](std::string_view text, std::string_view empty) {
        return std::string(text.empty() ? empty : text);
    };
    std::string out = "Settings in " + std::string(configFile) + ":\n";
    out += "  Log directory: " +
           orElse(config.logDirectory.view(), "(empty: the directory tally runs in)") + "\n";
    out += "  Caller log:    " + log.path + (log.exists ? " (exists)" : " (does not exist)") + "\n";
    out += "  ANSI report:   " + orElse(config.ansiReportPath.view(), "(empty: standard output)") +
           "\n";
    out += "  Plain report:  " + orElse(config.plainReportPath.view(), "(empty: standard output)") +
           "\n";
    for (const TaggedOutput& output : taggedOutputs) {
        if (auto path = settingValue(afterRecord, output.tag); path && !path->empty()) {
            std::string label = "  " + std::string(output.label) + ":";
            label.resize(std::max<std::size_t>(label.size() + 1, 17), ' ');
            out += label + std::string(*path) + "\n";
        }
    }
    out += "  BBS name:      ";
    const std::string_view name = bbsName.value_or(builtInBbsName());
    if (name.empty())
        out += "(none: the header reads \"callers to  from\"); set one with\n"
               "                 tlinst --bbs-name \"YOUR BBS\"";
    else
        out += systemFromCodePage437(name) + (bbsName ? "" : " (none in the file: tally's own)");
    out += "\n";
    // Three columns, read downwards in report order, so that the whole
    // display fits a terminal of 24 rows.
    out += "Statistics (the number of callers is always shown; tlinst --help tells each):\n";
    constexpr std::size_t columns = 3;
    const std::size_t count = std::size(statisticNames);
    const std::size_t rows = (count + columns - 1) / columns;
    for (std::size_t row = 0; row < rows; ++row) {
        std::string line;
        for (std::size_t column = 0; column < columns; ++column) {
            const std::size_t i = column * rows + row;
            if (i >= count) break;
            const auto& entry = statisticNames[i];
            std::string cell = std::string(config.shows(entry.statistic) ? "on  " : "off ") +
                               std::string(entry.name);
            if (column + 1 < columns && i + rows < count) cell.resize(25, ' ');
            line += "  " + cell;
        }
        out += line + "\n";
    }
    return out;
}

std::string warning(std::string_view text) {
    return "tlinst: warning: " + std::string(text) + "\n";
}

SettingsCheck checkSettings(Files& platform, const ReportConfig& config,
                            std::string_view configFile, const CallerLogState& log,
                            std::string_view tallyProgram, std::string_view afterRecord) {
    SettingsCheck check;
    if (!log.exists) check.warnings += warning("the caller log " + log.path + " does not exist");
    struct Output {
        OutputSetting setting;
        std::string seen;
    };
    std::vector<Output> outputs;
    for (OutputSetting& setting : configuredOutputs(config, afterRecord))
        outputs.push_back({std::move(setting), {}});
    // tally refuses to write an output over one of its inputs, or over itself.
    struct Input {
        std::string_view what;
        std::string path;
    } inputs[] = {{"the caller log", log.path},
                  {"the configuration", std::string(configFile)},
                  {"the door list", besideConfig(configFile, doorListFileName)},
                  {"the tally program", std::string(tallyProgram)}};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        Output& output = outputs[i];
        const std::string_view label = output.setting.label;
        const std::string& path = output.setting.path;
        if (path.empty()) continue;
        output.seen = besideConfig(platform, configFile, path);
        const std::string named = "the " + std::string(label) + " " + path;
        FileInfo info;
        if (platform.fileInfo(output.seen.c_str(), info) == 0 &&
            info.type == FileInfo::Type::Directory) {
            check.refusals.push_back(named + " is a directory, which tally cannot write");
            continue;
        }
        if (namesTheConsole(platform, output.seen)) {
            check.refusals.push_back(named + " is the console, which tally cannot write to");
            continue;
        }
        std::string directory(directoryOf(output.seen));
        if (!directory.empty() &&
            (platform.fileInfo(directoryToCheck(platform, output.seen).c_str(), info) != 0 ||
             info.type != FileInfo::Type::Directory))
            check.warnings += warning("the directory of the " + std::string(label) + ", " +
                                      directory + ", does not exist");
        for (const Input& input : inputs) {
            if (!input.path.empty() && sameName(platform, output.seen, input.path))
                check.refusals.push_back(named + " is " + std::string(input.what) + ", " +
                                         input.path + ", which tally refuses to write over");
        }
        // Outputs may share a device (/dev/null, say), never a file.
        const bool device =
            platform.fileInfo(output.seen.c_str(), info) == 0 && info.type == FileInfo::Type::Other;
        for (std::size_t j = 0; j < i && !device; ++j) {
            const Output& earlier = outputs[j];
            if (!earlier.seen.empty() && sameName(platform, output.seen, earlier.seen))
                check.refusals.push_back(
                    named + " is the file of the " + std::string(earlier.setting.label) +
                    (earlier.setting.path == path ? std::string() : " " + earlier.setting.path) +
                    ", and tally writes each output to a file of its own");
        }
    }
    if (config.plainReportPath.view().empty() && config.ansiReportPath.view().empty()) {
        check.warnings += warning("both reports go to standard output, where their lines mix; "
                                  "give at least one of them a file");
    }
    return check;
}

std::string shortFileWarning(const std::string& path, std::size_t size, bool rewritten) {
    return warning(path + " is " + std::to_string(size) + " bytes long, shorter than the " +
                   std::to_string(configRecordSize) + "-byte record (tally stops on it with " +
                   "runtime error 100); the missing bytes are taken as zero" +
                   (rewritten ? " and written out" : ""));
}

} // namespace tally
