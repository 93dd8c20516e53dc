// What tlinst shows: the settings for a person or a script, where tally will
// find its files, and the warnings about settings that tally would stumble on.
#pragma once

#include "platform/files.h"
#include "settings/config.h"
#include "settings/file_names.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

// The settings as key=value lines, for scripts.
std::string printedSettings(const ReportConfig& config);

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

// The settings for a person to read; `bbsNameLine` follows them.
std::string readableSettings(const ReportConfig& config, std::string_view configFile,
                             const CallerLogState& log, std::string_view bbsNameLine);

// Problems in the settings that tally would meet; the file is kept anyway.
std::string settingsWarnings(Files& platform, const ReportConfig& config,
                             std::string_view configFile, const CallerLogState& log);

std::string warning(std::string_view text);

std::string shortFileWarning(const std::string& path, std::size_t size, bool rewritten);

// What a DOS error number means, for messages.
std::string dosErrorText(std::uint16_t error);

} // namespace tally
