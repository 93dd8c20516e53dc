// The setup program: reads its command line into a plan, applies the plan to
// the configuration file, and shows what the file holds.
#pragma once

#include "platform/files.h"
#include "settings/config.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tally {

constexpr std::string_view defaultConfigFile = "TALLY2.CFG";
constexpr std::string_view callerLogFile = "CALLERS.LOG";

enum class ConfigField : std::uint8_t { LogDirectory, AnsiReportPath, PlainReportPath };

// A text as it goes into the record: checked for length, and a log directory
// already ending in a separator.
struct TextChange {
    ConfigField field;
    std::string value;
};

struct SwitchChange {
    std::vector<Statistic> statistics;
    bool on;
};

using Change = std::variant<TextChange, SwitchChange>;

struct Plan {
    bool help = false;
    bool version = false;
    std::string file{defaultConfigFile};
    // In the order given, so a later option overrides an earlier one.
    std::vector<Change> changes;
    bool print = false;
};

// The plan, or, when `error` is not empty, what is wrong with the arguments.
struct ParsedArguments {
    Plan plan;
    std::string error;
};

ParsedArguments parseArguments(const std::vector<std::string>& args);

// Only the fields that the changes name are touched. A changed text leaves
// no bytes of its old value behind it; a switch that is on is stored as 1.
void applyChanges(const std::vector<Change>& changes, ReportConfig& config);

// The settings as key=value lines, for scripts.
std::string printedSettings(const ReportConfig& config);

// Where tally will find the caller log when it runs beside the configuration.
struct CallerLogState {
    std::string path;
    bool exists = false;
};

CallerLogState findCallerLog(Files& platform, const ReportConfig& config,
                             std::string_view configFile);

// The settings for a person to read.
std::string readableSettings(const ReportConfig& config, std::string_view configFile,
                             const CallerLogState& log);

std::string helpText();

// What a DOS error number means, for messages.
std::string dosErrorText(std::uint16_t error);

// The whole program; gives the exit code: 0 done, 1 no file or a file
// failure, 2 bad arguments.
int runTlinst(Files& platform, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err);

} // namespace tally
