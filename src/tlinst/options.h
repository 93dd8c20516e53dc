// tlinst's command line: the options, read into a plan of what to change.
#pragma once

#include "settings/config.h"
#include "settings/file_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tally {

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

// The path of an output beyond the reports: the tag of its entry.
struct OutputPathChange {
    std::string_view tag;
    std::string value;
};

struct Plan {
    bool help = false;
    bool version = false;
    std::string file{configFileName};
    // In the order given, so a later option overrides an earlier one.
    std::vector<Change> changes;
    bool print = false;
    // The BBS name for the configuration's trailer, in code page 437; empty
    // to remove it.
    std::optional<std::string> bbsName;
    // Paths of the outputs that entries after the record name, in the order
    // given; an empty one removes its entry.
    std::vector<OutputPathChange> outputPaths;
    // A file with other hard links is replaced all the same.
    bool breakLinks = false;
};

// The plan, or, when `error` is not empty, what is wrong with the arguments.
struct ParsedArguments {
    Plan plan;
    std::string error;
};

ParsedArguments parseArguments(const std::vector<std::string>& args);

// A BBS name longer than this makes the report's header line wider than 80
// columns: the line holds 38 characters besides the name.
constexpr std::size_t bbsNameFor80Columns = 42;

// Only the fields that the changes name are touched. A changed text leaves
// no bytes of its old value behind it; a switch that is on is stored as 1.
void applyChanges(const std::vector<Change>& changes, ReportConfig& config);

std::string helpText();

} // namespace tally
