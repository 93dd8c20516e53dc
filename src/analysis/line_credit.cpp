#include "analysis/line_credit.h"

namespace tally {

namespace {

// A tail line within its first 255 characters.
inline std::string_view tailLine(const unsigned char* block, std::uint32_t line) {
    const std::size_t start = line & 0xFFFF;
    const std::size_t length = (line >> 16) - start;
    return {reinterpret_cast<const char*>(block + start),
            length < LineText::capacity ? length : LineText::capacity};
}

inline void addCount(std::int32_t& counter, std::uint32_t count) {
    const auto room = static_cast<std::uint32_t>(INT32_MAX - counter);
    counter = count < room ? counter + static_cast<std::int32_t>(count) : INT32_MAX;
}

} // namespace

void settleBlock(CallTallies& tallies, const unsigned char* block, BlockCredit& credit) {
    for (std::size_t t = 0; t < ruleCount; ++t)
        if (rules[t].counter) addCount(tallies.*rules[t].counter, credit.wins[t]);
    for (std::uint32_t& wins : credit.wins)
        wins = 0;
    for (std::size_t i = 0; i < credit.doorCount; ++i)
        creditTail(tallies, tailLine(block, credit.doors[i]), Tail::DoorLetter);
    for (std::size_t i = 0; i < credit.bulletinCount; ++i)
        creditTail(tallies, tailLine(block, credit.bulletins[i]), Tail::BulletinNumber);
    credit.doorCount = 0;
    credit.bulletinCount = 0;
}

} // namespace tally
