// The name a new file takes until it replaces the old one, and the loop that
// creates it under a name no file has; both system platforms share them.
#pragma once

#include "platform/files.h"
#include "platform/letter_case.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tally {

// Short names (~1234567.TMP), valid on any file system the old file is on;
// each process starts from a number of its own, so two that make new files
// in one directory at once try different names.
class NewFileNames {
  public:
    explicit NewFileNames(std::uint32_t start) : state_(start) {}

    std::string next() {
        state_ = state_ * 1664525u + 1013904223u;
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "~%07X.TMP", unsigned(state_ >> 4));
        return leaf;
    }

  private:
    std::uint32_t state_;
};

// Creates a file in `directory` (empty or ending in a separator) under the
// next free name, never `avoid` (the file to be replaced, which may not
// exist yet). `create(name, existed)` makes the file exclusively and adopts
// it, giving 0 or a DOS error, and sets `existed` when the name was taken.
template <class Create>
std::uint16_t createUnderNewName(NewFileNames& names, const std::string& directory,
                                 const std::string& avoid, std::string& created, Create create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = directory + names.next();
        if (sameIgnoringCase(name, avoid)) continue;
        bool existed = false;
        std::uint16_t e = create(name, existed);
        if (existed) continue;
        if (e) return e;
        created = name;
        return 0;
    }
    return dosError::accessDenied;
}

} // namespace tally
