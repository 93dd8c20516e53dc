// The door names of DOOR.LST, one line per door letter 'A' to 'Z'.
#pragma once

#include "share/counted_text.h"

namespace tally {

class Io;

struct DoorNames {
    LineText names[26];
    const LineText& of(char letter) const { return names[letter - 'A']; }
};

// Reads door.lst in the current directory through the shared driver.
void loadDoorNames(Io& io, DoorNames& doors);

} // namespace tally
