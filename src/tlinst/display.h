// What tlinst shows: the settings for a person or a script, where tally will
// find its files, and the warnings about settings that tally would stumble on.
#pragma once

#include "platform/dos_error_words.h"
#include "platform/files.h"
#include "settings/bbs_name.h"
#include "settings/config.h"
#include "settings/file_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// The settings as key=value lines, for scripts. `bbsName` is the trailer's
// name, in code page 437; without one, the name tally takes.
// `afterRecord` is the file's bytes after the record, for the paths of the
// outputs that entries there name.
std::string printedSettings(const ReportConfig& config, std::optional<std::string_view> bbsName,
                            std::string_view afterRecord = {});

// A path as tally sees it when it runs beside the configuration: a name
// from the root or with a drive letter as it stands, any other after the
// configuration's directory.
std::string besideConfig(std::string_view configFile, std::string_view path);
// The same, where a name with a drive letter and no root ("C:logs\") goes
// from the configuration's directory when that is on the same drive.
std::string besideConfig(Files& platform, std::string_view configFile, std::string_view path);

// Where tally will find the caller log when it runs beside the configuration.
struct CallerLogState {
    std::string path;
    bool exists = false;
};

CallerLogState findCallerLog(Files& platform, const ReportConfig& config,
                             std::string_view configFile);

// The settings for a person to read, the BBS name as the report shows it.
std::string readableSettings(const ReportConfig& config, std::string_view configFile,
                             const CallerLogState& log, std::optional<std::string_view> bbsName,
                             std::string_view afterRecord = {});

// What tally would meet in the settings: outputs that it is sure to refuse,
// each told in a sentence, and warnings (lines) about what may go wrong.
struct SettingsCheck {
    std::vector<std::string> refusals;
    std::string warnings;
};

// `tallyProgram` is the tally that runs on the settings, which no output may
// name; no two outputs may name one file.
SettingsCheck checkSettings(Files& platform, const ReportConfig& config,
                            std::string_view configFile, const CallerLogState& log,
                            std::string_view tallyProgram, std::string_view afterRecord = {});

std::string warning(std::string_view text);

std::string shortFileWarning(const std::string& path, std::size_t size, bool rewritten);

} // namespace tally
