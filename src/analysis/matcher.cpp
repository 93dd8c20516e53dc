#include "analysis/matcher.h"

#include <cstdlib>
#include <cstring>

namespace tally {

std::size_t usableMatchers(const Matcher* (&list)[4]) {
    std::size_t n = 0;
    // Fastest first, as measured on caller logs: the nibble filter two
    // windows to a register, then one window at a time, then the pair table.
    if (const Matcher* avx2 = avx2Matcher()) list[n++] = avx2;
    if (const Matcher* ssse3 = ssse3Matcher()) list[n++] = ssse3;
    list[n++] = &portableMatcher;
    return n;
}

namespace {
const Matcher& choose() {
    const Matcher* list[4] = {};
    const std::size_t n = usableMatchers(list);
    if (const char* wanted = std::getenv("TALLY_MATCHER")) {
        for (std::size_t i = 0; i < n; ++i)
            if (std::strcmp(list[i]->name, wanted) == 0) return *list[i];
    }
    return *list[0];
}
} // namespace

const Matcher& chosenMatcher() {
    static const Matcher& chosen = choose();
    return chosen;
}

} // namespace tally
