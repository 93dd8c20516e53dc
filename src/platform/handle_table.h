// The program's DOS handles onto the system's own, each with the block that
// it is read ahead into, for both system platforms. What a system does with
// its own handle comes in as a small function: fill a block, put bytes,
// move the position.
#pragma once

#include "platform/files.h"
#include "platform/read_ahead.h"

#include <cstddef>
#include <cstdint>

namespace tally {

template <class Native> class HandleTable {
  public:
    static constexpr Handle size = 16;

    struct Slot {
        Native native{};
        bool open = false;
        ReadAhead ahead;
    };

    void setStandard(Handle handle, Native native) {
        slots_[handle].native = native;
        slots_[handle].open = true;
    }

    Slot* find(Handle handle) {
        return handle < size && slots_[handle].open ? &slots_[handle] : nullptr;
    }

    ReadAhead* readAheadOf(Handle handle) {
        Slot* slot = find(handle);
        return slot ? &slot->ahead : nullptr;
    }

    // A handle for a file the system has just opened, from 5 on as on DOS;
    // false when every one is taken, and the caller closes the file.
    bool adopt(Native native, Handle& handle) {
        for (Handle h = 5; h < size; ++h) {
            if (!slots_[h].open) {
                slots_[h].native = native;
                slots_[h].open = true;
                slots_[h].ahead.drop();
                handle = h;
                return true;
            }
        }
        return false;
    }

    // Gives a file's handle back and its system handle to close; false for
    // a standard handle or one not open.
    bool release(Handle handle, Native& native) {
        Slot* slot = find(handle);
        if (!slot || handle <= standardOutput) return false;
        native = slot->native;
        slot->open = false;
        slot->ahead.drop();
        return true;
    }

    // Each file still open, the standard handles left out.
    template <class Each> void forEachFile(Each each) {
        for (Handle h = standardOutput + 1; h < size; ++h)
            if (slots_[h].open) each(slots_[h].native);
    }

    // Serves small reads from a large block: one system call per 64 KiB
    // instead of one per text buffer. Asking again once the block is used
    // up sees whatever was appended meanwhile.
    // fill(native, block, size, got) -> 0 or a DOS error.
    template <class Fill>
    std::uint16_t read(Handle handle, void* buffer, std::uint16_t count, std::uint16_t& got,
                       Fill fill) {
        got = 0;
        Slot* slot = find(handle);
        if (!slot) return dosError::invalidHandle;
        if (slot->ahead.usedUp()) {
            std::size_t n = 0;
            if (auto e = fill(slot->native, slot->ahead.block, sizeof slot->ahead.block, n))
                return e;
            slot->ahead.filled(n);
        }
        got = slot->ahead.take(buffer, count);
        return 0;
    }

    // Before a write, the file position goes back to what the reader has
    // used. back(native, distance) moves it; put(native, bytes, count,
    // written) writes once; either gives 0 or a DOS error. Fewer bytes
    // written than given is no error here: the text layer above makes it
    // one (101).
    template <class Back, class Put>
    std::uint16_t write(Handle handle, const void* buffer, std::uint16_t count,
                        std::uint16_t& written, Back back, Put put) {
        written = 0;
        Slot* slot = find(handle);
        if (!slot) return dosError::invalidHandle;
        if (!slot->ahead.usedUp()) {
            auto distance = -static_cast<std::int64_t>(slot->ahead.unread());
            slot->ahead.drop();
            if (auto e = back(slot->native, distance)) return e;
        }
        const char* bytes = static_cast<const char*>(buffer);
        while (written < count) {
            std::size_t n = 0;
            if (auto e = put(slot->native, bytes + written, std::size_t{count} - written, n))
                return e;
            if (n == 0) break;
            written = static_cast<std::uint16_t>(written + n);
        }
        return 0;
    }

    // A move from the current position counts from what the reader has
    // used, not from the end of the block. move(native, distance, origin,
    // at) gives 0 or a DOS error.
    template <class Move>
    std::uint16_t seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                       std::uint32_t& position, Move move) {
        position = 0;
        Slot* slot = find(handle);
        if (!slot) return dosError::invalidHandle;
        std::int64_t offset = distance;
        if (origin == SeekOrigin::Current)
            offset -= static_cast<std::int64_t>(slot->ahead.unread());
        slot->ahead.drop();
        std::uint64_t at = 0;
        if (auto e = move(slot->native, offset, origin, at)) return e;
        // Positions are 32-bit; a file beyond 4 GiB shows as 4 GiB.
        position = at > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(at);
        return 0;
    }

  private:
    Slot slots_[size];
};

} // namespace tally
