#include "tlinst/tlinst.h"

#include "settings/statistic_names.h"
#include "share/io.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>

namespace tally {

namespace {

constexpr std::string_view program = "tlinst";

enum class OptionKind : std::uint8_t {
    Help,
    Version,
    File,
    LogDirectory,
    AnsiReport,
    PlainReport,
    Show,
    Hide,
    Print,
};

struct KnownOption {
    std::string_view name;
    OptionKind kind;
    bool takesValue;
};

constexpr KnownOption knownOptions[] = {
    {"--help", OptionKind::Help, false},
    {"-h", OptionKind::Help, false},
    {"--version", OptionKind::Version, false},
    {"--file", OptionKind::File, true},
    {"--log-dir", OptionKind::LogDirectory, true},
    {"--ansi-report", OptionKind::AnsiReport, true},
    {"--plain-report", OptionKind::PlainReport, true},
    {"--show", OptionKind::Show, true},
    {"--hide", OptionKind::Hide, true},
    {"--print", OptionKind::Print, false},
};

const KnownOption* findOption(std::string_view name) {
    for (const auto& option : knownOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

bool endsInSeparator(std::string_view path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string validNames() {
    std::string names;
    for (const auto& entry : statisticNames) {
        names += entry.name;
        names += ", ";
    }
    return names + "all";
}

// Reads a comma-separated list of names into `statistics`; gives the error.
std::string readStatistics(std::string_view option, std::string_view list,
                           std::vector<Statistic>& statistics) {
    std::size_t start = 0;
    while (true) {
        std::size_t comma = list.find(',', start);
        std::string_view name = list.substr(start, comma - start);
        if (name == "all") {
            for (const auto& entry : statisticNames)
                statistics.push_back(entry.statistic);
        } else if (auto s = findStatistic(name)) {
            statistics.push_back(*s);
        } else {
            return std::string(option) + ": unknown statistic '" + std::string(name) +
                   "'; the names are: " + validNames();
        }
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
}

std::string readText(std::string_view option, std::string value, ConfigField field,
                     std::vector<Change>& changes) {
    bool slashAdded = false;
    // tally puts the directory directly in front of CALLERS.LOG.
    if (field == ConfigField::LogDirectory && !value.empty() && !endsInSeparator(value)) {
        value += '/';
        slashAdded = true;
    }
    if (value.size() > configTextCapacity) {
        return std::string(option) + ": '" + value + "' is " + std::to_string(value.size()) +
               " bytes long" + (slashAdded ? " with the '/' added" : "") + "; at most " +
               std::to_string(configTextCapacity) + " fit in the configuration";
    }
    changes.push_back(TextChange{field, std::move(value)});
    return {};
}

void setText(ConfigText& text, std::string_view value) {
    text.length = static_cast<std::uint8_t>(value.size());
    std::memset(text.text, 0, sizeof text.text);
    std::memcpy(text.text, value.data(), value.size());
}

ConfigText& textOf(ReportConfig& config, ConfigField field) {
    switch (field) {
    case ConfigField::LogDirectory:
        return config.logDirectory;
    case ConfigField::AnsiReportPath:
        return config.ansiReportPath;
    case ConfigField::PlainReportPath:
        break;
    }
    return config.plainReportPath;
}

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

// Same directory, so the rename replaces the file in one step; an 8.3 name,
// so it is a valid name wherever the configuration is.
std::string temporaryNameFor(const std::string& path) {
    std::string_view directory = directoryOf(path);
    std::string leaf = path.substr(directory.size());
    auto dot = leaf.rfind('.');
    if (dot != std::string::npos && dot > 0) leaf.erase(dot);
    std::string temporary = std::string(directory) + leaf + ".$$$";
    return temporary == path ? path + ".$$$" : temporary;
}

std::uint8_t readOnlyMode(Files& platform) {
    Io io(platform);
    setOpenMode(io, ReadDenyNone);
    return io.openMode;
}

struct StoredFile {
    bool exists = false;
    std::string bytes;
};

// 0 or the DOS error; a file or directory that is not there is no error.
std::uint16_t readWholeFile(Files& platform, const std::string& path, StoredFile& file) {
    Handle handle = noHandle;
    if (auto e = platform.open(path.c_str(), readOnlyMode(platform), handle)) {
        return e == dosError::fileNotFound || e == dosError::pathNotFound ? 0 : e;
    }
    file.exists = true;
    char block[16 * 1024];
    while (true) {
        std::uint16_t got = 0;
        if (auto e = platform.read(handle, block, sizeof block, got)) {
            platform.close(handle);
            return e;
        }
        if (got == 0) break;
        file.bytes.append(block, got);
    }
    return platform.close(handle);
}

struct WriteFailure {
    std::string what;
    std::uint16_t error;
};

// Writes the file whole under a temporary name and renames it over the old
// one, so a reader sees either the old file or the new one, never a part.
std::optional<WriteFailure> replaceFile(Files& platform, const std::string& path,
                                        const std::string& bytes) {
    std::string temporary = temporaryNameFor(path);
    Handle handle = noHandle;
    if (auto e = platform.create(temporary.c_str(), handle)) {
        return WriteFailure{"cannot create " + temporary, e};
    }
    auto fail = [&](std::string what, std::uint16_t error) {
        platform.remove(temporary.c_str());
        return WriteFailure{std::move(what), error};
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto count = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size() - done, 32768));
        std::uint16_t written = 0;
        auto e = platform.write(handle, bytes.data() + done, count, written);
        if (e == 0 && written == 0) e = dosError::shortTextWrite;
        if (e) {
            platform.close(handle);
            return fail("cannot write " + temporary, e);
        }
        done += written;
    }
    if (auto e = platform.close(handle)) return fail("cannot write " + temporary, e);
    if (auto e = platform.rename(temporary.c_str(), path.c_str())) {
        return fail("cannot replace " + path + " by " + temporary, e);
    }
    return std::nullopt;
}

std::string warning(std::string_view text) {
    return std::string(program) + ": warning: " + std::string(text) + "\n";
}

// Problems in the settings that tally would meet; the file is kept anyway.
std::string settingsWarnings(const ReportConfig& config, const CallerLogState& log) {
    std::string warnings;
    if (!log.exists) warnings += warning("the caller log " + log.path + " does not exist");
    auto ansi = config.ansiReportPath.view();
    if (!ansi.empty() && ansi == config.plainReportPath.view()) {
        warnings += warning("both reports go to the same file, " + std::string(ansi));
    }
    return warnings;
}

std::string shortFileWarning(const std::string& path, std::size_t size, bool rewritten) {
    return warning(path + " is " + std::to_string(size) + " bytes long, shorter than the " +
                   std::to_string(configRecordSize) + "-byte record (tally stops on it with " +
                   "runtime error 100); the missing bytes are taken as zero" +
                   (rewritten ? " and written out" : ""));
}

} // namespace

ParsedArguments parseArguments(const std::vector<std::string>& args) {
    ParsedArguments result;
    Plan& plan = result.plan;
    bool fileGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            result.error = "unexpected argument '" + arg + "'";
            return result;
        }
        auto equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        const KnownOption* option = findOption(name);
        if (!option) {
            result.error = "unknown option '" + name + "'";
            return result;
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!option->takesValue) {
                result.error = name + " takes no value";
                return result;
            }
            value = arg.substr(equals + 1);
        } else if (option->takesValue) {
            // A following option is taken for a forgotten value, not as one.
            if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) {
                result.error = name + " needs a value";
                if (i + 1 < args.size())
                    result.error += " (write " + name + "=VALUE for one beginning with --)";
                return result;
            }
            value = args[++i];
        }

        std::string error;
        switch (option->kind) {
        case OptionKind::Help:
            plan.help = true;
            return result;
        case OptionKind::Version:
            plan.version = true;
            return result;
        case OptionKind::Print:
            plan.print = true;
            break;
        case OptionKind::File:
            if (fileGiven)
                error = "--file is given more than once";
            else if (value.empty())
                error = "--file needs a file name";
            fileGiven = true;
            plan.file = value;
            break;
        case OptionKind::LogDirectory:
            error = readText(name, value, ConfigField::LogDirectory, plan.changes);
            break;
        case OptionKind::AnsiReport:
            error = readText(name, value, ConfigField::AnsiReportPath, plan.changes);
            break;
        case OptionKind::PlainReport:
            error = readText(name, value, ConfigField::PlainReportPath, plan.changes);
            break;
        case OptionKind::Show:
        case OptionKind::Hide: {
            SwitchChange change{{}, option->kind == OptionKind::Show};
            error = readStatistics(name, value, change.statistics);
            plan.changes.push_back(std::move(change));
            break;
        }
        }
        if (!error.empty()) {
            result.error = std::move(error);
            return result;
        }
    }
    return result;
}

void applyChanges(const std::vector<Change>& changes, ReportConfig& config) {
    for (const auto& change : changes) {
        if (auto text = std::get_if<TextChange>(&change)) {
            setText(textOf(config, text->field), text->value);
        } else {
            const auto& switches = std::get<SwitchChange>(change);
            for (Statistic s : switches.statistics) {
                config.switches[static_cast<std::size_t>(s)] = switches.on ? 1 : 0;
            }
        }
    }
}

std::string printedSettings(const ReportConfig& config) {
    std::string lines;
    auto line = [&](std::string_view key, std::string_view value) {
        lines.append(key).append("=").append(value).append("\n");
    };
    line("log-dir", config.logDirectory.view());
    line("ansi-report", config.ansiReportPath.view());
    line("plain-report", config.plainReportPath.view());
    for (const auto& entry : statisticNames)
        line(entry.name, config.shows(entry.statistic) ? "on" : "off");
    return lines;
}

CallerLogState findCallerLog(Files& platform, const ReportConfig& config,
                             std::string_view configFile) {
    std::string named = std::string(config.logDirectory.view()) + std::string(callerLogFile);
    // tally runs where its configuration is, so a relative name starts there.
    CallerLogState log;
    log.path = isAbsolute(named) ? named : std::string(directoryOf(configFile)) + named;
    Handle handle = noHandle;
    std::string found = platform.matchLetterCase(log.path);
    log.exists = platform.open(found.c_str(), readOnlyMode(platform), handle) == 0;
    if (log.exists) platform.close(handle);
    return log;
}

std::string readableSettings(const ReportConfig& config, std::string_view configFile,
                             const CallerLogState& log) {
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
    out += "Statistics (the number of callers is always shown):\n";
    for (const auto& entry : statisticNames) {
        std::string name(entry.name);
        name.resize(std::max<std::size_t>(name.size(), 21), ' ');
        out += std::string(config.shows(entry.statistic) ? "  on   " : "  off  ") + name +
               std::string(entry.shows) + "\n";
    }
    return out;
}

std::string helpText() {
    std::string text = R"(Usage: tlinst [--file PATH]
       tlinst [--file PATH] OPTION...
Writes, updates and shows TALLY2.CFG, the configuration of tally.
Without options, shows the settings of the file. With options, creates the
file or changes the settings that the options name, in the order given.

  --file PATH           the configuration file (default ./TALLY2.CFG)
  --log-dir DIR         the directory of CALLERS.LOG ("" = where tally runs);
                        a '/' is added when DIR does not end in '/' or '\'
  --ansi-report PATH    where the ANSI report goes ("" = standard output)
  --plain-report PATH   where the plain report goes ("" = standard output)
  --show NAME[,NAME...] show these statistics; "all" shows every one
  --hide NAME[,NAME...] hide these statistics; "all" hides every one
  --print               print the settings (after any change) as key=value lines
  -h, --help            show this help
  --version             show the version

Texts hold at most 60 bytes. Statistics, in report order:
)";
    for (const auto& entry : statisticNames) {
        std::string name(entry.name);
        name.resize(std::max<std::size_t>(name.size(), 22), ' ');
        text += "  " + name + std::string(entry.shows) + "\n";
    }
    text += R"(
Exit status: 0 done, 1 no configuration file or a file failure, 2 bad arguments.
)";
    return text;
}

std::string dosErrorText(std::uint16_t error) {
    std::string text;
    switch (error) {
    case dosError::fileNotFound:
        text = "file not found";
        break;
    case dosError::pathNotFound:
        text = "path not found";
        break;
    case dosError::tooManyOpenFiles:
        text = "too many open files";
        break;
    case dosError::accessDenied:
        text = "access denied";
        break;
    case dosError::invalidHandle:
        text = "invalid handle";
        break;
    case dosError::sharingViolation:
        text = "the file is in use by another program";
        break;
    case dosError::shortTextWrite:
        text = "disk full";
        break;
    case dosError::writeProtected:
        text = "disk write-protected";
        break;
    case dosError::driveNotReady:
        text = "drive not ready";
        break;
    case dosError::writeFault:
        text = "write fault";
        break;
    case dosError::readFault:
        text = "read fault";
        break;
    case dosError::generalFailure:
        text = "general failure";
        break;
    default:
        text = "system error";
        break;
    }
    return text + " (error " + std::to_string(error) + ")";
}

int runTlinst(Files& platform, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
    ParsedArguments parsed = parseArguments(args);
    if (!parsed.error.empty()) {
        err << program << ": " << parsed.error << "\n"
            << "Try 'tlinst --help' for more information.\n";
        return 2;
    }
    const Plan& plan = parsed.plan;
    auto finish = [&](int code) {
        if (!out.flush()) {
            err << program << ": cannot write to standard output\n";
            return 1;
        }
        return code;
    };
    if (plan.help) {
        out << helpText();
        return finish(0);
    }
    if (plan.version) {
        out << program << " " << TLINST_VERSION << "\n";
        return finish(0);
    }

    // tally finds its file whatever the letter case; so does tlinst, and so
    // it never puts a second file beside the one tally reads.
    std::string path = platform.matchLetterCase(plan.file);
    StoredFile stored;
    if (auto e = readWholeFile(platform, path, stored)) {
        err << program << ": cannot read " << path << ": " << dosErrorText(e) << "\n";
        return 1;
    }
    bool changing = !plan.changes.empty();
    if (!stored.exists && !changing) {
        err << program << ": there is no " << path
            << "; give options to create it (see tlinst --help)\n";
        return 1;
    }
    if (stored.exists && stored.bytes.size() < configRecordSize) {
        err << shortFileWarning(path, stored.bytes.size(), changing);
    }
    // A new file starts all zero; an old one keeps every byte that no option
    // names, those after the record included.
    std::size_t fullSize = std::max(stored.bytes.size(), configRecordSize);
    stored.bytes.resize(fullSize, '\0');
    std::uint8_t record[configRecordSize];
    std::memcpy(record, stored.bytes.data(), configRecordSize);
    ReportConfig config;
    decodeConfig(record, config);

    if (changing) {
        applyChanges(plan.changes, config);
        encodeConfig(config, record);
        std::memcpy(stored.bytes.data(), record, configRecordSize);
        if (auto failure = replaceFile(platform, path, stored.bytes)) {
            err << program << ": " << failure->what << ": " << dosErrorText(failure->error) << "; "
                << path << (stored.exists ? " is unchanged" : " is not created") << "\n";
            return 1;
        }
    }

    CallerLogState log = findCallerLog(platform, config, path);
    if (plan.print) {
        out << printedSettings(config);
    } else if (!changing) {
        out << readableSettings(config, path, log);
        return finish(0);
    }
    err << settingsWarnings(config, log);
    return finish(0);
}

} // namespace tally
