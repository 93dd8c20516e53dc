// The names of the program's own files. TALLY2.CFG and DOOR.LST lie in the
// current directory, CALLERS.LOG in the log directory of the configuration.
#pragma once

#include <string_view>

namespace tally {

constexpr std::string_view configFileName = "TALLY2.CFG";
constexpr std::string_view doorListFileName = "DOOR.LST";
constexpr std::string_view callerLogFileName = "CALLERS.LOG";

} // namespace tally
