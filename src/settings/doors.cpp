#include "settings/doors.h"

#include "share/check_segments.h"
#include "share/text_file.h"

namespace tally {

namespace {
constexpr std::uint16_t segment = checkSegment::doorList;
}

void loadDoorNames(Io& io, std::string_view path, DoorNames& doors) {
    TextFile file(io);
    assignShared(file, path);
    openForReading(file);
    io.check({segment, 0x0010});
    // Always 26 reads: a read past the end yields an empty name, no error.
    for (auto& name : doors.names) {
        readLine(file, name);
        io.check({segment, 0x0020});
    }
    closeFile(file);
    io.check({segment, 0x0030});
}

} // namespace tally
