#include "platform/platform.h"
#include "run/run.h"

int main() {
    auto platform = tally::systemPlatform();
    return tally::runTally(*platform);
}
