// The setup program: reads its command line into a plan, applies the plan to
// the configuration file, and shows what it holds.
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
// failure, 2 bad arguments or settings that tally would refuse.
// `tallyProgram` is the tally that runs on the file, which no report may name.
int runTlinst(const Platform& platform, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err, std::string_view tallyProgram = "tally");

} // namespace tally
