#include "analysis/matcher.h"

#include <cstdlib>
#include <cstring>

namespace tally {

std::size_t usableMatchers(const Matcher* (&list)[4]) {
    std::size_t n = 0;
    // Measured whole runs on caller logs, the AVX2 matcher is no faster than
    // the portable one: most lines are shorter than two of its blocks, and
    // about one text a line is a real hit that each must compare anyway. So
    // the portable one comes first; the AVX2 one is there when asked for.
    list[n++] = &portableMatcher;
    if (const Matcher* avx2 = avx2Matcher()) list[n++] = avx2;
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
