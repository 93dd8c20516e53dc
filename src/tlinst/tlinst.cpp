/*
 * Runs one tlinst command from its arguments to its exit status. The file is held as bytes: a
 * record of fixed size, decoded into a ReportConfig and encoded back, then entries that are edited
 * as they stand. Changes are made in memory and pass checkSettings before replaceFile writes them,
 * and a run that changes settings releases the edited file on each way out after reading it.
 * Settings go to `out`, errors and warnings to `err`.
 */
#include "tlinst/tlinst.h"

#include "settings/bbs_name.h"
#include "share/licence.h"
#include "tlinst/config_file.h"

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

// The entries after the record that the plan names; an empty value removes
// its entry. Every other byte after the record stays.
void putSettings(std::string& bytes, const Plan& plan) {
    // Edits a copy of the tail, since entries may grow, shrink or vanish. `bytes` must already
    // hold a full record, or substr throws; runTlinst pads it first.
    std::string afterRecord = bytes.substr(configRecordSize);
    auto put = [&](std::string_view tag, const std::string& value) {
        putSetting(afterRecord, tag,
                   value.empty() ? std::nullopt : std::optional<std::string_view>(value));
    };
    // Unset means that no --bbs-name was given, and the stored name stays.
    if (plan.bbsName) put(bbsNameTag, *plan.bbsName);
    for (const OutputPathChange& path : plan.outputPaths)
        put(path.tag, path.value);
    bytes.replace(configRecordSize, std::string::npos, afterRecord);
}

} // namespace

int runTlinst(const Platform& platform, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err, std::string_view tallyProgram) {
    ParsedArguments parsed = parseArguments(args);
    if (!parsed.error.empty()) {
        err << program << ": " << parsed.error << "\n"
            << "Try 'tlinst --help' for more information.\n";
        return 2;
    }
    const Plan& plan = parsed.plan;
    // A full disk or a closed pipe may show only when the buffer is flushed, so success is
    // reported after that and a failed flush turns it into 1.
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
        out << program << " " << TLINST_VERSION << "\n" << licenceLines;
        return finish(0);
    }
    // --print, --file and --break-links alone change nothing, so with only these a missing file is
    // an error and is not created.
    const bool changing = !plan.changes.empty() || plan.bbsName || !plan.outputPaths.empty();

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
    // The max only ever lengthens: a short file is filled up with zeros to a full record, and a
    // longer one keeps its tail.
    bytes.resize(std::max(bytes.size(), configRecordSize), '\0');
    std::uint8_t record[configRecordSize];
    std::memcpy(record, bytes.data(), configRecordSize);
    ReportConfig config;
    decodeConfig(record, config);

    CallerLogState log = findCallerLog(platform.files, config, path);
    if (changing) {
        applyChanges(plan.changes, config);
        putSettings(bytes, plan);
        // Sought again because --log-dir may just have changed where the log is; the check must
        // judge the new place.
        log = findCallerLog(platform.files, config, path);
        // Settings that every run would fail on are not written.
        SettingsCheck check = checkSettings(platform.files, config, path, log, tallyProgram,
                                            std::string_view(bytes).substr(configRecordSize));
        if (!check.refusals.empty()) {
            // This return comes before the write, so the file has to be released here as well.
            releaseEditedFile(platform.files, stored);
            for (const std::string& refusal : check.refusals)
                err << program << ": " << refusal << "; nothing is written\n";
            return 2;
        }
        encodeConfig(config, record);
        std::memcpy(bytes.data(), record, configRecordSize);
        // Setting what is already stored writes nothing. A short file differs by its padding and
        // is rewritten even then.
        if (bytes != stored.bytes || !stored.exists) {
            if (auto failure = replaceFile(platform.files, platform.clock, path, bytes)) {
                releaseEditedFile(platform.files, stored);
                err << program << ": " << failureText(path, *failure, stored.exists) << "\n";
                return 1;
            }
        }
        releaseEditedFile(platform.files, stored);
        err << check.warnings;
        if (plan.bbsName && plan.bbsName->size() > bbsNameFor80Columns)
            err << warning("the BBS name is " + std::to_string(plan.bbsName->size()) +
                           " characters long; with more than " +
                           std::to_string(bbsNameFor80Columns) +
                           " the report's header line is wider than 80 columns");
    }

    // A view into `bytes`, which must not change from here on. Taken after the edits, it shows the
    // new entries.
    const std::string_view afterRecord = std::string_view(bytes).substr(configRecordSize);
    const auto bbsName = trailerName(afterRecord);
    if (plan.print) {
        out << printedSettings(config, bbsName, afterRecord);
        // After a change the warnings have already been given, and a refusal would have ended the
        // run.
        if (!changing) {
            SettingsCheck check =
                checkSettings(platform.files, config, path, log, tallyProgram, afterRecord);
            // When settings are only printed, a refusal becomes a warning and does not affect the
            // exit status.
            for (const std::string& refusal : check.refusals)
                err << warning(refusal + "; tally stops on it");
            err << check.warnings;
        }
    } else if (!changing) {
        out << readableSettings(config, path, log, bbsName, afterRecord);
    }
    return finish(0);
}

} // namespace tally
