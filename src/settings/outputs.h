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

// The configured outputs in the order a run creates them: the plain report,
// the ANSI report, then each output whose entry holds a path.
// `afterRecord` is the configuration file's bytes after the record.
std::vector<OutputSetting> configuredOutputs(const ReportConfig& config,
                                             std::string_view afterRecord);

// The same from a run's loaded settings.
std::vector<OutputSetting> configuredOutputs(const ReportConfig& config,
                                             const std::string& jsonReportPath,
                                             const std::string& htmlReportPath);

} // namespace tally
