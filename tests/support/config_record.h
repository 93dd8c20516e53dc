// The configuration record as bytes, for tests that build or inspect
// TALLY2.CFG itself. The field offsets are the record's own.
#pragma once

#include "settings/config.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tally::test {

constexpr std::size_t logDirectoryAt = offsetof(ReportConfig, logDirectory);
constexpr std::size_t ansiReportAt = offsetof(ReportConfig, ansiReportPath);
constexpr std::size_t plainReportAt = offsetof(ReportConfig, plainReportPath);
constexpr std::size_t switchesAt = offsetof(ReportConfig, switches);

constexpr std::size_t switchAt(Statistic s) {
    return switchesAt + static_cast<std::size_t>(s);
}

// What stands after a text in its field.
enum class TextRest : bool { Kept, Cleared };

// A text into the field at `at`: its length byte and its characters. Cleared
// leaves the field as a fresh write does, zeros after the text.
inline void putText(std::string& record, std::size_t at, std::string_view text,
                    TextRest rest = TextRest::Kept) {
    record[at] = static_cast<char>(text.size());
    if (rest == TextRest::Cleared)
        record.replace(at + 1, configTextCapacity, configTextCapacity, '\0');
    record.replace(at + 1, text.size(), text);
}

// A whole record with the three paths, its other bytes zero.
inline std::string configRecord(std::string_view logDirectory, std::string_view ansiReport,
                                std::string_view plainReport, bool allSwitches = true) {
    std::string r(configRecordSize, '\0');
    putText(r, logDirectoryAt, logDirectory);
    putText(r, ansiReportAt, ansiReport);
    putText(r, plainReportAt, plainReport);
    if (allSwitches)
        for (std::size_t i = switchesAt; i < configRecordSize; ++i)
            r[i] = 1;
    return r;
}

} // namespace tally::test
