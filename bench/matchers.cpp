// Prints the fast way that tally chooses on this machine, then every one this
// CPU runs, for run_bench.sh: "chosen NAME" and "usable NAME ...".
#include "analysis/fast_way.h"

#include <cstdio>

int main() {
    std::printf("chosen %s\nusable", tally::chosenWay().name);
    if (const tally::FastWay* avx2 = tally::avx2Way()) std::printf(" %s", avx2->name);
    std::printf(" %s\n", tally::portableWay.name);
    return 0;
}
