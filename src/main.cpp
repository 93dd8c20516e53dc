#include "platform/platform.h"
#include "run/run.h"

int main() {
    tally::System system = tally::systemPlatform();
    return tally::runTally(system.platform());
}
