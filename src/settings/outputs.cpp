#include "settings/outputs.h"

#include "settings/tagged_settings.h"

namespace tally {

std::vector<OutputSetting> configuredOutputs(const ReportConfig& config,
                                             const std::string& jsonReportPath,
                                             const std::string& htmlReportPath) {
    std::vector<OutputSetting> outputs = {
        {OutputKind::PlainReport, "plain report", std::string(config.plainReportPath.view())},
        {OutputKind::AnsiReport, "ANSI report", std::string(config.ansiReportPath.view())},
    };
    if (!jsonReportPath.empty())
        outputs.push_back({OutputKind::CountsJson, "JSON counts", jsonReportPath});
    if (!htmlReportPath.empty())
        outputs.push_back({OutputKind::HtmlPage, "HTML page", htmlReportPath});
    return outputs;
}

std::vector<OutputSetting> configuredOutputs(const ReportConfig& config,
                                             std::string_view afterRecord) {
    return configuredOutputs(config,
                             std::string(settingValue(afterRecord, jsonReportTag).value_or("")),
                             std::string(settingValue(afterRecord, htmlReportTag).value_or("")));
}

} // namespace tally
