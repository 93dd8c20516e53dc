/*
 * Makes the portable matcher the only choice.
 */
#include "analysis/matcher.h"

namespace tally {

// Entries from list[1] on stay unwritten.
std::size_t usableMatchers(const Matcher* (&list)[4]) {
    list[0] = &portableMatcher;
    return 1;
}

const Matcher& chosenMatcher() {
    return portableMatcher;
}

} // namespace tally
