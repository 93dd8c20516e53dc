// Small builders shared by the tests.
#pragma once

#include "settings/config.h"

#include <string>
#include <string_view>

namespace tally::test {

// A configuration record as TALLY2.CFG stores it.
inline std::string configRecord(std::string_view logDirectory, std::string_view ansiReport,
                                std::string_view plainReport, bool allSwitches = true) {
    std::string r(configRecordSize, '\0');
    auto put = [&](std::size_t offset, std::string_view text) {
        r[offset] = static_cast<char>(text.size());
        r.replace(offset + 1, text.size(), text);
    };
    put(61, logDirectory);
    put(122, ansiReport);
    put(183, plainReport);
    if (allSwitches)
        for (std::size_t i = 244; i < configRecordSize; ++i)
            r[i] = 1;
    return r;
}

} // namespace tally::test
