#include "analysis/line_credit.h"

namespace tally {

namespace {

inline std::string_view tailLine(const unsigned char* block, std::uint32_t line) {
    return {reinterpret_cast<const char*>(block + (line >> lengthBits)),
            line & ((1u << lengthBits) - 1)};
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
