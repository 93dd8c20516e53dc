// What the tests of the built programs on POSIX sites share: the second
// user they act as, a small log, and how a finished report is known.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

namespace tally::test {

// The other local user, where the tests run as root.
inline const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
inline const std::string smallLog = "03-01-93 18:02 start\r\nCALLER #1 at 2400 baud.\r\n";

inline bool isRoot() {
    return ::geteuid() == 0;
}

inline std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

// A report of a run that went through: its first byte and its last line.
inline bool isCompleteReport(const std::string& report) {
    return report.size() > 4 && report[0] == '\x05' &&
           report.substr(report.size() - 4) == "\x05\x10\r\n";
}

} // namespace tally::test
