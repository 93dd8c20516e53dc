// tlinst: writes, updates and shows the configuration file of tally.
#include "platform/platform.h"
#include "tlinst/tlinst.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    auto platform = tally::systemPlatform();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tally::runTlinst(*platform, args, std::cout, std::cerr);
}
