#include "share/io.h"

#include <cstring>

namespace tally {

void setOpenMode(Io& io, std::uint8_t kind) {
    // Below DOS 3 there are no sharing modes: only the bare access code.
    static constexpr std::uint8_t beforeDos3[] = {0, 1, 2, 0, 1};
    static constexpr std::uint8_t fromDos3[] = {0x20, 0x11, 2, 0x40, 0x41};
    if (kind > WriteDenyNone) return;
    io.openMode = io.platform.dosMajorVersion() >= 3 ? fromDos3[kind] : beforeDos3[kind];
}

void copyFileName(char (&field)[fileNameSize], std::string_view name) {
    std::size_t n = name.size() < fileNameSize - 1 ? name.size() : fileNameSize - 1;
    std::memcpy(field, name.data(), n);
    field[n] = '\0';
}

} // namespace tally
