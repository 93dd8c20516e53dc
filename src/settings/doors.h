// The door names of DOOR.LST, one line per door letter 'A' to 'Z'.
#pragma once

#include "share/counted_text.h"

#include <string_view>

namespace tally {

class Io;

struct DoorNames {
    LineText names[26];
    const LineText& of(char letter) const { return names[letter - 'A']; }
};

// Reads the door list at `path` through the shared driver.
void loadDoorNames(Io& io, std::string_view path, DoorNames& doors);

} // namespace tally
