// Writing a finished file over another in place, for a file that cannot be
// replaced whole (a mount point, a file with more than one name, a directory
// that has no room for a new file): no byte of the old file changes until
// room for the new one is reserved, and the file ends where the new bytes do.
#pragma once

#include "platform/files.h"

#include <cstdint>

namespace tally {

// Whether a replace that failed with `error` may be written over instead: a
// mount point or another file system (162), a sticky directory where the
// file is someone else's (5), another program's hold (32), a directory that
// cannot grow (101). Where the disk or the file system failed, writing over
// would only fail too.
inline bool writingOverMayHelp(std::uint16_t error) {
    return error == dosError::generalFailure || error == dosError::accessDenied ||
           error == dosError::sharingViolation || error == dosError::shortTextWrite;
}

// Copies the closed new file `from` (made by createBeside or
// createTemporary) over the file that `to` names: what was written through
// it, read back through the same file and not through its name. Gives 0 or
// the first error; `from` stays for the caller to remove.
std::uint16_t writeOver(Files& files, const char* from, const char* to);

} // namespace tally
