// make_log: writes a synthetic caller log of a given size.
//
//   make_log [--plain] [--short | --stamped] <bytes> <number> [output]
//
// --short makes the second shape: short lines, fewer of them callers;
// --stamped the third, the short one with a time before every line (see
// CallerLogMaker::Shape).
// The same number always gives the same log. Without an output path the log
// goes to the standard output. A noisy log (the default) is exactly <bytes>
// long, so its last line may be cut short, as when the BBS is still writing
// it; a --plain log ends with the last whole line that fits.
#include "caller_log.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool parseCount(const char* text, std::uint64_t& value) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

int usage() {
    std::fputs("usage: make_log [--plain] [--short | --stamped] <bytes> <number> [output]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool noisy = true;
    auto shape = tally::bench::CallerLogMaker::Shape::Long;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--plain") == 0)
            noisy = false;
        else if (std::strcmp(argv[first], "--short") == 0)
            shape = tally::bench::CallerLogMaker::Shape::Short;
        else if (std::strcmp(argv[first], "--stamped") == 0)
            shape = tally::bench::CallerLogMaker::Shape::Stamped;
        else
            return usage();
    }
    int given = argc - first;
    std::uint64_t bytes = 0;
    std::uint64_t number = 0;
    if (given < 2 || given > 3 || !parseCount(argv[first], bytes) ||
        !parseCount(argv[first + 1], number))
        return usage();

    std::FILE* out = stdout;
    if (given == 3) {
        out = std::fopen(argv[first + 2], "wb");
        if (!out) {
            std::fprintf(stderr, "make_log: %s: %s\n", argv[first + 2], std::strerror(errno));
            return 1;
        }
    }

    tally::bench::CallerLogMaker maker(number, noisy, shape);
    std::string pending;
    std::uint64_t written = 0;
    bool failed = false;
    auto emit = [&](std::size_t count) {
        if (count && std::fwrite(pending.data(), 1, count, out) != count) failed = true;
        written += count;
        pending.erase(0, count);
    };
    constexpr std::size_t chunk = 1 << 20;
    while (written + pending.size() < bytes && !failed) {
        maker.appendNext(pending);
        // Everything but the last line end stays safe to write out: a plain
        // log may still have to give back the line that overruns the size.
        if (pending.size() > chunk && written + pending.size() < bytes) emit(pending.size());
    }
    std::uint64_t room = bytes - written;
    if (noisy || pending.size() <= room) {
        emit(static_cast<std::size_t>(pending.size() < room ? pending.size() : room));
    } else {
        std::size_t end = room >= 2 ? pending.rfind("\r\n", static_cast<std::size_t>(room) - 2)
                                    : std::string::npos;
        emit(end == std::string::npos ? 0 : end + 2);
    }

    if (std::fflush(out) != 0 || (out != stdout && std::fclose(out) != 0)) failed = true;
    if (failed) {
        std::fprintf(stderr, "make_log: write failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
