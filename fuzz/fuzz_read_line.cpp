// The line reader over arbitrary bytes, fed by a platform whose reads return
// as many bytes as the fuzzer chooses, and that may fail one read of its
// choice. The lines must be exactly those of a plain model of the line rules.
//
// Input: the file's bytes first; the control values are taken from the end
// (FuzzedDataProvider): read sizes, the reading pattern, an optional failure.
#include "check.h"
#include "line_model.h"
#include "platform/read_ahead.h"
#include "share/io.h"
#include "share/text_file.h"
#include "support/fake_platform.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace tally;

namespace {

constexpr Handle fileHandle = 5;

// One file, read in pieces of the chosen sizes (cycled); short reads are
// allowed anywhere, a read of 0 bytes only at the end, as on a real file.
// With aheadSize the pieces go through a read-ahead block filled that many
// bytes at a time, which the text layer may take lines from in place.
class ChunkPlatform final : public FakePlatform {
  public:
    std::string content;
    std::vector<std::uint16_t> sizes; // each 1..128
    int failAt = 0;                   // the read, counted from 1, that fails; 0 for none
    std::uint16_t failError = 0;
    int reads = 0;
    std::size_t position = 0;
    bool opened = false;
    std::size_t aheadSize = 0;
    std::unique_ptr<ReadAhead> ahead = std::make_unique<ReadAhead>();

    std::uint16_t open(const char*, std::uint8_t, Handle& handle) override {
        CHECK(!opened);
        opened = true;
        position = 0;
        handle = fileHandle;
        return 0;
    }
    std::uint16_t read(Handle handle, void* buffer, std::uint16_t count,
                       std::uint16_t& got) override {
        got = 0;
        CHECK(handle == fileHandle && opened);
        // Served from the block, a read is no call to the system.
        if (aheadSize && !ahead->usedUp()) {
            got = ahead->take(buffer, count);
            return 0;
        }
        ++reads;
        if (reads == failAt) return failError;
        if (aheadSize) {
            std::size_t n = content.size() - position;
            if (n > aheadSize) n = aheadSize;
            std::memcpy(ahead->block, content.data() + position, n);
            ahead->filled(n);
            position += n;
            got = ahead->take(buffer, count);
            return 0;
        }
        std::size_t n = content.size() - position;
        if (n > count) n = count;
        if (!sizes.empty()) {
            std::size_t chosen = sizes[static_cast<std::size_t>(reads - 1) % sizes.size()];
            if (n > chosen) n = chosen;
        }
        std::memcpy(buffer, content.data() + position, n);
        position += n;
        got = static_cast<std::uint16_t>(n);
        return 0;
    }
    ReadAhead* readAheadOf(Handle) override { return aheadSize ? ahead.get() : nullptr; }
    // Only back to the start, which an LF-only file asks for.
    std::uint16_t seek(Handle, std::int32_t distance, SeekOrigin origin,
                       std::uint32_t& at) override {
        at = 0;
        if (distance != 0 || origin != SeekOrigin::Start) return dosError::invalidHandle;
        position = 0;
        ahead->drop();
        return 0;
    }
    std::uint16_t close(Handle handle) override {
        CHECK(handle == fileHandle && opened);
        opened = false;
        return 0;
    }
};

void checkBuffer(const TextFile& file) {
    CHECK(file.bufferPos <= file.bufferEnd);
    CHECK(file.bufferEnd <= file.bufferSize);
    CHECK(file.bufferSize == textBufferSize);
}

void checkLine(const LineText& line) {
    CHECK(line.length <= LineText::capacity);
    CHECK(std::memchr(line.text, '\r', line.length) == nullptr);
    CHECK(std::memchr(line.text, 26, line.length) == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    ChunkPlatform platform;
    std::size_t sizeCount = input.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < sizeCount; ++i)
        platform.sizes.push_back(input.ConsumeIntegralInRange<std::uint16_t>(1, 128));
    if (input.ConsumeBool()) platform.aheadSize = input.ConsumeIntegralInRange<std::size_t>(1, 600);
    const bool fixedCount = input.ConsumeBool(); // 26 reads and no end test, like the door list
    const bool askTwice = input.ConsumeBool();
    const std::size_t extraReads = input.ConsumeIntegralInRange<std::size_t>(0, 3);
    if (input.ConsumeBool()) {
        platform.failAt = input.ConsumeIntegralInRange<int>(1, 64);
        platform.failError = input.ConsumeIntegralInRange<std::uint16_t>(1, 255);
    }
    std::vector<std::uint8_t> rest = input.ConsumeRemainingBytes<std::uint8_t>();
    platform.content.assign(rest.begin(), rest.end());

    const std::string_view content = platform.content;
    const std::string_view data = test::logData(content);
    const bool endsAtCtrlZ = data.size() < content.size();
    const bool lineFeedEnds = test::readsLineFeedEnds(data);
    const std::vector<std::string> expected = test::logLines(data);

    Io io(platform);
    TextFile file(io);
    assignShared(file, "CALLERS.LOG");
    openForReading(file);
    CHECK(io.pendingError == 0);
    CHECK(io.openMode == 2);

    // Every line read, and the line at which an error became pending.
    std::vector<std::string> lines;
    std::size_t failedAt = SIZE_MAX;
    const std::size_t limit = data.size() + 2; // each line takes a byte, but the last
    LineText line;
    auto readOne = [&] {
        readLine(file, line);
        checkLine(line);
        checkBuffer(file);
        lines.emplace_back(line.text, line.length);
        if (io.pendingError && failedAt == SIZE_MAX) failedAt = lines.size() - 1;
    };
    if (fixedCount) {
        const std::size_t count = expected.size() + extraReads;
        for (std::size_t i = 0; i < count && !io.pendingError; ++i)
            readOne();
    } else {
        for (;;) {
            bool end = atEnd(file);
            checkBuffer(file);
            if (askTwice) CHECK(atEnd(file) == end); // the test takes no byte
            if (end) break;
            CHECK(lines.size() < limit);
            readOne();
        }
    }

    if (platform.failAt != 0 && platform.reads >= platform.failAt) {
        // The failed read is the last one: the error stays pending, nothing
        // more is taken and the platform is not asked again.
        CHECK(io.pendingError == platform.failError);
        const int readsAtFailure = platform.reads;
        CHECK(atEnd(file));
        readLine(file, line);
        CHECK(line.length == 0);
        CHECK(platform.reads == readsAtFailure);
        // Lines before the failure are whole; the one read at it is cut short.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string model = i < expected.size() ? expected[i] : std::string();
            // A failure in the first line comes before the reader knows the
            // file's line ends: that line is read with CR ends, which this
            // data (holding no CR) makes its first 255 characters.
            if (lineFeedEnds && i == 0 && failedAt == 0) model = data.substr(0, 255);
            if (i < failedAt)
                CHECK(lines[i] == model);
            else
                CHECK(model.compare(0, lines[i].size(), lines[i]) == 0);
        }
        return 0;
    }

    CHECK(io.pendingError == 0);
    if (fixedCount) {
        CHECK(lines.size() == expected.size() + extraReads);
        for (std::size_t i = 0; i < lines.size(); ++i)
            CHECK(lines[i] == (i < expected.size() ? expected[i] : std::string()));
    } else {
        CHECK(lines == expected);
    }

    // Without a cut line, the lines are the data without its line ends.
    bool cut = false;
    std::string joined;
    for (const auto& l : expected) {
        cut = cut || l.size() == 255;
        joined += l;
    }
    if (!cut) {
        std::string withoutEnds;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] == '\r') {
                if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
                continue;
            }
            if (lineFeedEnds && data[i] == '\n') continue;
            withoutEnds += data[i];
        }
        CHECK(joined == withoutEnds);
    }

    // At the end it stays at the end, and yields empty lines without error.
    // Once the Ctrl-Z is in the buffer the platform is not even asked.
    platform.failAt = 0;
    CHECK(atEnd(file));
    const int readsAtEnd = platform.reads;
    for (int i = 0; i < 3; ++i) {
        CHECK(atEnd(file));
        readLine(file, line);
        CHECK(line.length == 0);
        CHECK(io.pendingError == 0);
    }
    if (endsAtCtrlZ) CHECK(platform.reads == readsAtEnd);

    closeFile(file);
    CHECK(io.pendingError == 0);
    CHECK(io.openMode == 2);
    CHECK(!platform.opened);
    return 0;
}
