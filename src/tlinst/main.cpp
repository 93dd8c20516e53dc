// tlinst: writes, updates and shows the configuration file of tally.
#include "platform/platform.h"
#include "tlinst/tlinst.h"

#ifdef _WIN32
#include "platform/windows_arguments.h"
#endif

#include <iostream>
#include <string>
#include <vector>

namespace {

int runWith(const std::vector<std::string>& args, const char* programName) {
    // Ctrl-C keeps the system's own meaning here: tlinst has no console
    // lines at which tally's way of noticing it could act.
    tally::System system = tally::systemPlatform(tally::BreakHandling::SystemDefault);
    // The tally that runs on the settings is the one installed beside tlinst.
    std::string program = tally::runningProgramPath(programName);
    if (program.empty())
        std::cerr << "tlinst: cannot tell the running program's file; the tally beside it is "
                     "sought in the current directory\n";
    auto cut = program.find_last_of("/\\");
    std::string beside = cut == std::string::npos ? "" : program.substr(0, cut + 1);
    return tally::runTlinst(system.platform(), args, std::cout, std::cerr,
                            beside + "tally" + TALLY_EXECUTABLE_SUFFIX);
}

} // namespace

#ifdef _WIN32
// The BBS name is taken as typed, not as the ANSI code page can hold it.
int wmain(int argc, wchar_t** argv) {
    return runWith(tally::argumentsFromWide(argc, argv), nullptr);
}
#else
int main(int argc, char** argv) {
    return runWith(std::vector<std::string>(argv + 1, argv + argc), argc > 0 ? argv[0] : nullptr);
}
#endif
