#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
    tally::System system = tally::systemPlatform();
    return tally::runTally(system.platform(),
                           tally::runningProgramPath(argc > 0 ? argv[0] : "tally"));
}
