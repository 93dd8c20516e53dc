// What a run writes: the two reports that the record names, then the outputs
// that entries after the record name. The run creates, guards, writes and
// puts in place each of them the same way, and tlinst checks each the same
// way, so another output is one more entry here.
#pragma once

#include "settings/config.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

enum class OutputKind : std::uint8_t { PlainReport, AnsiReport, CountsJson, HtmlPage };

struct OutputSetting {
    OutputKind kind;
    std::string_view label; // "plain report", for messages
    std::string path;       // as configured; empty is the standard output
};

// The outputs that an entry after the record names, by the entry's tag;
// `key` is tlinst's name for the setting (its option is --key).
struct TaggedOutput {
    OutputKind kind;
    std::string_view label;
    std::string_view tag;
    std::string_view key;
    std::string_view help; // what tlinst --help says the path is for
};

// The outputs beyond the reports, in the order a run makes them.
extern const std::vector<TaggedOutput> taggedOutputs;

// The configured outputs in the order a run creates them: the plain report,
// the ANSI report, then each output whose entry holds a path (one that is
// empty or not there asks for no such output). `afterRecord` is the
// configuration file's bytes after the record.
std::vector<OutputSetting> configuredOutputs(const ReportConfig& config,
                                             std::string_view afterRecord);

} // namespace tally
