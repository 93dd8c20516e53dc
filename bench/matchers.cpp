// Prints the block filter that tally chooses on this machine, then every
// usable one, for run_bench.sh: "chosen NAME" and "usable NAME ...".
// "portable" is the line-at-a-time walk, which every CPU has.
#include "analysis/block_filter.h"

#include <cstdio>

int main() {
    const tally::BlockFilter* list[1] = {};
    const std::size_t n = tally::usableFilters(list);
    const tally::BlockFilter* chosen = tally::chosenFilter();
    std::printf("chosen %s\nusable", chosen->name);
    for (std::size_t i = 0; i < n; ++i)
        std::printf(" %s", list[i]->name);
    std::printf(" portable\n");
    return 0;
}
