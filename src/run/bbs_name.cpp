#include "run/bbs_name.h"

namespace tally {

namespace {

constexpr BbsNameStamp builtIn(std::string_view name) {
    BbsNameStamp stamp{};
    for (std::size_t i = 0; i < bbsNameMarkerSize; ++i)
        stamp.marker[i] = static_cast<char>(~bbsNameMarkerInverted[i] & 0xFF);
    stamp.length = static_cast<std::uint8_t>(name.size());
    for (std::size_t i = 0; i < name.size(); ++i)
        stamp.text[i] = name[i];
    return stamp;
}

constexpr std::string_view builtInName = TALLY_BBS_NAME;
static_assert(builtInName.size() <= bbsNameCapacity,
              "the report header holds a BBS name of 60 characters");

} // namespace

// Volatile, and with external linkage, so that the bytes stay in the program
// file as they are and each run reads what is stored there now, whatever
// tlinst has put in since the build.
extern const volatile BbsNameStamp storedBbsName;
const volatile BbsNameStamp storedBbsName = builtIn(builtInName);

std::string_view bbsName() {
    static char text[bbsNameCapacity];
    static const std::size_t length = [] {
        std::size_t n = storedBbsName.length;
        if (n > bbsNameCapacity) n = bbsNameCapacity;
        for (std::size_t i = 0; i < n; ++i)
            text[i] = storedBbsName.text[i];
        return n;
    }();
    return {text, length};
}

} // namespace tally
