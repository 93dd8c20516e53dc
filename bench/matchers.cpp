// Prints the matcher that tally chooses on this machine, then every usable
// one, for run_bench.sh: "chosen NAME" and "usable NAME ...".
#include "analysis/matcher.h"

#include <cstdio>

int main() {
    const tally::Matcher* list[4] = {};
    const std::size_t n = tally::usableMatchers(list);
    std::printf("chosen %s\nusable", tally::chosenMatcher().name);
    for (std::size_t i = 0; i < n; ++i)
        std::printf(" %s", list[i]->name);
    std::printf("\n");
    return 0;
}
