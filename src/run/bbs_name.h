// The BBS name of the report header. It lives in the program file itself, so
// that tlinst can stamp a name into a built tally, and is read from there at
// run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

constexpr std::size_t bbsNameCapacity = 60;

// The stored name in the program file: a marker, a length byte and 60
// character positions. Only the stored name may hold the marker as it is, so
// everywhere else it is kept with its bits inverted.
constexpr std::uint8_t bbsNameMarkerInverted[] = {0xE5, 0xAB, 0xBE, 0xB3, 0xB3, 0xA6,
                                                  0xCD, 0xD2, 0xBD, 0xBD, 0xAC, 0xD2,
                                                  0xB1, 0xBE, 0xB2, 0xBA, 0xE5};
constexpr std::size_t bbsNameMarkerSize = sizeof bbsNameMarkerInverted;

struct BbsNameStamp {
    char marker[bbsNameMarkerSize];
    std::uint8_t length;
    char text[bbsNameCapacity];
};
static_assert(sizeof(BbsNameStamp) == bbsNameMarkerSize + 1 + bbsNameCapacity,
              "the stamp is stored without padding");

// The marker as it stands in the program file.
inline std::string bbsNameMarker() {
    std::string marker(bbsNameMarkerSize, '\0');
    for (std::size_t i = 0; i < bbsNameMarkerSize; ++i)
        marker[i] = static_cast<char>(~bbsNameMarkerInverted[i] & 0xFF);
    return marker;
}

// The name as stamped, or as the build gave it.
std::string_view bbsName();

} // namespace tally
