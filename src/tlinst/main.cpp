// tlinst: writes, updates and shows the configuration file of tally.
#include "platform/platform.h"
#include "tlinst/tlinst.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Ctrl-C keeps the system's own meaning here: tlinst has no console
    // lines at which tally's way of noticing it could act.
    tally::System system = tally::systemPlatform(tally::BreakHandling::SystemDefault);
    std::vector<std::string> args(argv + 1, argv + argc);
    // The tally that runs on the settings is the one installed beside tlinst.
    std::string program = tally::runningProgramPath(argc > 0 ? argv[0] : nullptr);
    if (program.empty())
        std::cerr << "tlinst: cannot tell the running program's file; the tally beside it is "
                     "sought in the current directory\n";
    auto cut = program.find_last_of("/\\");
    std::string beside = cut == std::string::npos ? "" : program.substr(0, cut + 1);
    return tally::runTlinst(system.platform(), args, std::cout, std::cerr,
                            beside + "tally" + TALLY_EXECUTABLE_SUFFIX);
}
