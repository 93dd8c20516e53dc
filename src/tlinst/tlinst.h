// The setup program: reads its command line into a plan, applies the plan to
// the configuration file and the tally program, and shows what they hold.
#pragma once

#include "platform/platform.h"
#include "tlinst/display.h"
#include "tlinst/options.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// The whole program; gives the exit code: 0 done, 1 no file or a file
// failure, 2 bad arguments. `defaultProgram` is the tally that --bbs-name
// stamps and the display reads when --program is not given.
int runTlinst(const Platform& platform, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err, std::string_view defaultProgram = "tally");

} // namespace tally
