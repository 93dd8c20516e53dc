// The NO_COLOR convention, shared by the console of each system.
#pragma once

#include <cstdlib>

namespace tally {

// Colour is left out only when NO_COLOR holds something; set but empty, it
// counts as not set.
inline bool noColorAsked() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

} // namespace tally
