/*
 * Passes the platform, the arguments after the program name and the program's own path to the run,
 * whose result becomes the exit code; an empty path only draws a warning.
 */
#include "platform/platform.h"
#include "run/run.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    tally::System system = tally::systemPlatform();
    std::string program = tally::runningProgramPath(argc > 0 ? argv[0] : nullptr);
    if (program.empty())
        std::fputs("tally: cannot tell the running program's file; a report path naming it is "
                   "not refused\n",
                   stderr);
    return tally::runTally(system.platform(), std::vector<std::string>(argv + 1, argv + argc),
                           program);
}
