// Throughput of the two steps that every log line takes: readLine cutting it
// from the 128-byte text buffer, and classifyLine turning it into tallies.
// The log is the generator's noisy 4 MiB log, so long lines, stray control
// bytes and lone line feeds take their share as in a real log.
#include "caller_log.h"
#include "support/fake_platform.h"

#include "analysis/classify.h"
#include "classify_reference.h"
#include "platform/platform.h"
#include "share/io.h"
#include "share/text_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tally;

constexpr std::uint64_t logBytes = 4 << 20;
constexpr std::uint64_t logNumber = 1;

const std::string& sampleLog() {
    static const std::string log = bench::makeCallerLog(logBytes, logNumber, true);
    return log;
}

// One read-only file in memory, so that the text layer alone is measured and
// not the operating system's reads.
class MemoryPlatform final : public FakePlatform {
  public:
    explicit MemoryPlatform(const std::string& content) : content_(content) {}

    std::uint16_t open(const char*, std::uint8_t, Handle& handle) override {
        handle = fileHandle;
        position_ = 0;
        return 0;
    }
    std::uint16_t read(Handle, void* buffer, std::uint16_t count, std::uint16_t& got) override {
        std::size_t n = std::min<std::size_t>(count, content_.size() - position_);
        std::memcpy(buffer, content_.data() + position_, n);
        position_ += n;
        got = static_cast<std::uint16_t>(n);
        return 0;
    }
    std::uint16_t seek(Handle, std::int32_t distance, SeekOrigin origin,
                       std::uint32_t& position) override {
        std::int64_t base = origin == SeekOrigin::Start     ? 0
                            : origin == SeekOrigin::Current ? std::int64_t(position_)
                                                            : std::int64_t(content_.size());
        position_ = static_cast<std::size_t>(
            std::clamp<std::int64_t>(base + distance, 0, std::int64_t(content_.size())));
        position = static_cast<std::uint32_t>(position_);
        return 0;
    }
    std::uint16_t close(Handle) override { return 0; }

  private:
    static constexpr Handle fileHandle = 5;
    const std::string& content_;
    std::size_t position_ = 0;
};

// Reads the whole file as the log scan does; the number of lines read.
std::int64_t readAllLines(Files& platform, const char* name, std::uint64_t& lineBytes) {
    Io io(platform);
    TextFile file(io);
    LineText line;
    assignShared(file, name);
    openForReading(file);
    std::int64_t lines = 0;
    lineBytes = 0;
    do {
        readLine(file, line);
        benchmark::DoNotOptimize(line.text[0]);
        lineBytes += line.length;
        ++lines;
    } while (!atEnd(file));
    closeFile(file);
    if (io.pendingError) std::fprintf(stderr, "read failed: error %u\n", io.pendingError);
    return lines;
}

void readLineFromMemory(benchmark::State& state) {
    MemoryPlatform platform(sampleLog());
    std::int64_t lines = 0;
    std::uint64_t lineBytes = 0;
    for (auto _ : state)
        lines = readAllLines(platform, "CALLERS.LOG", lineBytes);
    state.SetBytesProcessed(state.iterations() * std::int64_t(sampleLog().size()));
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["lines"] = double(lines);
}
BENCHMARK(readLineFromMemory)->Unit(benchmark::kMillisecond);

// The same through the system platform and a real file, reads and all.
void readLineFromFile(benchmark::State& state) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / "tally-micro-bench-CALLERS.LOG";
    {
        std::ofstream out(path, std::ios::binary);
        out << sampleLog();
    }
    System system = systemPlatform();
    std::int64_t lines = 0;
    std::uint64_t lineBytes = 0;
    for (auto _ : state)
        lines = readAllLines(*system.files, path.c_str(), lineBytes);
    state.SetBytesProcessed(state.iterations() * std::int64_t(sampleLog().size()));
    state.SetItemsProcessed(state.iterations() * lines);
    std::filesystem::remove(path);
}
BENCHMARK(readLineFromFile)->Unit(benchmark::kMillisecond);

// The lines as the scan hands them over: cut at CR, at most 255 characters.
const std::vector<std::string>& sampleLines() {
    static const std::vector<std::string> lines = [] {
        MemoryPlatform platform(sampleLog());
        Io io(platform);
        TextFile file(io);
        LineText line;
        assignShared(file, "CALLERS.LOG");
        openForReading(file);
        std::vector<std::string> all;
        do {
            readLine(file, line);
            all.emplace_back(line.view());
        } while (!atEnd(file));
        closeFile(file);
        return all;
    }();
    return lines;
}

template <void (*classify)(CallTallies&, std::string_view)>
void classifyLines(benchmark::State& state) {
    const auto& lines = sampleLines();
    std::int64_t bytes = 0;
    for (const auto& l : lines)
        bytes += std::int64_t(l.size());
    CallTallies tallies;
    for (auto _ : state) {
        resetTallies(tallies);
        for (const auto& l : lines)
            classify(tallies, l);
        benchmark::DoNotOptimize(tallies);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * std::int64_t(lines.size()));
    state.counters["callers"] = double(tallies.callers);
}

void classifyLine(benchmark::State& state) {
    classifyLines<tally::classifyLine>(state);
}
BENCHMARK(classifyLine)->Unit(benchmark::kMillisecond);

// The literal reading of the rules, kept as the yardstick for the fast one.
void classifyLineReference(benchmark::State& state) {
    classifyLines<tally::classifyLineReference>(state);
}
BENCHMARK(classifyLineReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
