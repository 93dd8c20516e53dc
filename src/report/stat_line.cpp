#include "report/stat_line.h"

#include "report/format.h"
#include "share/text_file.h"

#include <charconv>

namespace tally {

namespace {

constexpr std::uint16_t segment = 0x0004;
constexpr std::uint8_t barBody = 205; // a double horizontal line
constexpr std::uint8_t barHead = 181; // its end, a tee to the left

void writeBar(TextFile& file, std::int64_t barPercent) {
    std::int64_t length = barPercent / 4;
    if (length > 1) writeRepeated(file, barBody, static_cast<std::uint64_t>(length - 1));
    writeByte(file, barHead);
}

} // namespace

void writeDecimal(TextFile& file, std::int64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    writeText(file, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void finishWrite(TextFile& file, std::uint16_t site) {
    endWrite(file);
    file.io->check({segment, site});
}

void writeStatLine(ReportFiles files, std::int64_t barPercent, std::int32_t count,
                   std::int32_t total) {
    std::int64_t shown = percentOf(count, total);
    LineText grouped = groupThousands(count);

    TextFile& plain = files.plain;
    writeBar(plain, barPercent);
    writeText(plain, " ");
    writeText(plain, grouped.view());
    writeText(plain, " (");
    writeDecimal(plain, shown);
    writeText(plain, "%)");
    writeLineEnd(plain);
    finishWrite(plain, 0x0510);

    TextFile& ansi = files.ansi;
    writeText(ansi, "\x1b[1;36m");
    writeBar(ansi, barPercent);
    writeText(ansi, "\x1b[1;34m ");
    writeText(ansi, grouped.view());
    writeText(ansi, "\x1b[1;35m (");
    writeText(ansi, "\x1b[1;33m");
    writeDecimal(ansi, shown);
    writeText(ansi, "\x1b[0;35m%)");
    writeText(ansi, "\x1b[1;37m");
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0520);
}

} // namespace tally
