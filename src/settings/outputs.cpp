/*
 * Builds the list of a run's outputs from the record and the tagged entries after it.
 */
#include "settings/outputs.h"

#include "settings/tagged_settings.h"

namespace tally {

const std::vector<TaggedOutput> taggedOutputs = {
    {OutputKind::CountsJson, "JSON counts", jsonReportTag, "json-report",
     "where the counts go as JSON"},
    {OutputKind::HtmlPage, "HTML page", htmlReportTag, "html-report",
     "where the ANSI report goes as a web page"},
};

std::vector<OutputSetting> configuredOutputs(const ReportConfig& config,
                                             std::string_view afterRecord) {
    // Both reports are listed even when their paths are empty, unlike the tagged outputs below.
    std::vector<OutputSetting> outputs = {
        {OutputKind::PlainReport, "plain report", std::string(config.plainReportPath.view())},
        {OutputKind::AnsiReport, "ANSI report", std::string(config.ansiReportPath.view())},
    };
    for (const TaggedOutput& output : taggedOutputs) {
        // A missing entry and an empty one both become an empty path here, and neither adds an
        // output.
        const std::string_view path = settingValue(afterRecord, output.tag).value_or("");
        if (!path.empty()) outputs.push_back({output.kind, output.label, std::string(path)});
    }
    return outputs;
}

} // namespace tally
