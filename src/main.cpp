#include "platform/platform.h"
#include "run/run.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    tally::System system = tally::systemPlatform();
    return tally::runTally(system.platform(), std::vector<std::string>(argv + 1, argv + argc),
                           tally::runningProgramPath(argc > 0 ? argv[0] : "tally"));
}
