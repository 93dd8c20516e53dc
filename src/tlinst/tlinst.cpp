#include "tlinst/tlinst.h"

#include "tlinst/config_file.h"
#include "tlinst/program_stamp.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace tally {

namespace {

constexpr std::string_view program = "tlinst";

std::string failureText(const std::string& path, const WriteFailure& failure, bool existed) {
    return failure.what + ": " + dosErrorText(failure.error) + "; " + path +
           (existed ? " is unchanged" : " is not created");
}

// Gives the exit code.
int stampProgram(const Platform& platform, const Plan& plan, const std::string& path,
                 std::ostream& err) {
    EditedFile file;
    ReadRules rules{programSizeLimit, true, plan.breakLinks};
    if (auto problem = readEditedFile(platform.files, path, rules, file)) {
        err << program << ": " << *problem << "\n";
        return 1;
    }
    if (!file.exists) {
        releaseEditedFile(platform.files, file);
        err << program << ": there is no " << path << " (give the tally program with --program)\n";
        return 1;
    }
    StampSearch stamp = findStamp(file.bytes);
    if (stamp.found != 1) {
        releaseEditedFile(platform.files, file);
        err << program << ": " << stampProblem(stamp, path) << "\n";
        return 1;
    }
    int code = 0;
    if (stampedName(file.bytes, stamp.offset) != *plan.bbsName) {
        putStamp(file.bytes, stamp.offset, *plan.bbsName);
        if (auto failure = replaceFile(platform.files, platform.clock, path, file.bytes)) {
            err << program << ": " << failureText(path, *failure, true) << "\n";
            if (failure->error == dosError::accessDenied ||
                failure->error == dosError::writeProtected)
                err << program << ": to name the BBS, copy the program next to the BBS and stamp "
                    << "the copy: tlinst --bbs-name NAME --program COPY\n";
            code = 1;
        }
    }
    releaseEditedFile(platform.files, file);
    return code;
}

// The line of the readable settings that names the BBS.
std::string bbsNameLine(Files& platform, const std::string& path) {
    EditedFile file;
    std::string line = "BBS name in " + path + ": ";
    if (auto problem = readEditedFile(platform, path, {programSizeLimit, false, false}, file))
        return line + "(" + *problem + ")\n";
    if (!file.exists) return line + "(there is no such program)\n";
    StampSearch stamp = findStamp(file.bytes);
    if (stamp.found != 1) return line + "(" + stampProblem(stamp, path) + ")\n";
    std::string name = stampedName(file.bytes, stamp.offset);
    return line + (name.empty() ? "(empty: the report header names no BBS)" : name) + "\n";
}

} // namespace

int runTlinst(const Platform& platform, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err, std::string_view defaultProgram) {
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
    std::string programPath = plan.program.empty() ? std::string(defaultProgram) : plan.program;
    bool changing = !plan.changes.empty();
    if (plan.bbsName && !changing && !plan.print)
        return stampProgram(platform, plan, programPath, err);

    // tally finds its file whatever the letter case; so does tlinst, and so
    // it never puts a second file beside the one tally reads.
    std::string path = platform.files.matchLetterCase(plan.file);
    EditedFile stored;
    if (auto problem = readEditedFile(platform.files, path,
                                      {configSizeLimit, changing, plan.breakLinks}, stored)) {
        err << program << ": " << *problem << "\n";
        return 1;
    }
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
    std::string bytes = stored.bytes;
    bytes.resize(std::max(bytes.size(), configRecordSize), '\0');
    std::uint8_t record[configRecordSize];
    std::memcpy(record, bytes.data(), configRecordSize);
    ReportConfig config;
    decodeConfig(record, config);

    if (changing) {
        applyChanges(plan.changes, config);
        encodeConfig(config, record);
        std::memcpy(bytes.data(), record, configRecordSize);
        if (bytes != stored.bytes || !stored.exists) {
            if (auto failure = replaceFile(platform.files, platform.clock, path, bytes)) {
                releaseEditedFile(platform.files, stored);
                err << program << ": " << failureText(path, *failure, stored.exists) << "\n";
                return 1;
            }
        }
        releaseEditedFile(platform.files, stored);
    }

    CallerLogState log = findCallerLog(platform.files, config, path);
    int code = 0;
    if (plan.print) {
        out << printedSettings(config);
    } else if (!changing && !plan.bbsName) {
        out << readableSettings(config, path, log, bbsNameLine(platform.files, programPath));
        return finish(0);
    }
    err << settingsWarnings(platform.files, config, path, log);
    if (plan.bbsName) code = stampProgram(platform, plan, programPath, err);
    return finish(code);
}

} // namespace tally
