// tlinst: writes, updates and shows the configuration file of tally.
#include "platform/platform.h"
#include "tlinst/tlinst.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    tally::System system = tally::systemPlatform();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tally::runTlinst(*system.files, args, std::cout, std::cerr);
}
