#include "run/report_file.h"

#include <chrono>
#include <thread>

namespace tally {

namespace {

bool namesAnInput(Files& platform, const char* name, const std::string (&inputs)[3]) {
    for (const std::string& input : inputs) {
        if (platform.sameFile(name, input.c_str())) return true;
    }
    return false;
}

// The old report opened for writing, unemptied; other writers are kept out
// meanwhile. Another run writing it over holds it only for a moment, and is
// waited for (up to 2 s), so that two runs in one site take turns.
std::uint16_t openToWriteOver(Files& platform, const char* name, Handle& handle) {
    constexpr std::uint8_t writeDenyWrite = 0x21;
    std::uint16_t e = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        e = platform.open(name, writeDenyWrite, handle);
        if (e != dosError::sharingViolation) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return e;
}

// Copies the finished new file over the old report, for when the old one
// cannot be replaced. The old report is not emptied first: room for the new
// length is made before an old byte is written, so a full disk leaves it as
// it was, and the end is set once all is written. Gives 0 or the first error.
std::uint16_t writeOver(Files& platform, const std::string& from, const char* to) {
    Handle source = noHandle, target = noHandle;
    if (auto e = platform.open(from.c_str(), 0, source)) return e;
    std::uint32_t length = 0, start = 0;
    std::uint16_t error = platform.seek(source, 0, SeekOrigin::End, length);
    if (error == 0) error = platform.seek(source, 0, SeekOrigin::Start, start);
    if (error == 0) error = openToWriteOver(platform, to, target);
    if (error == 0) error = platform.reserve(target, length);
    char block[16 * 1024];
    while (error == 0) {
        std::uint16_t got = 0, written = 0;
        error = platform.read(source, block, sizeof block, got);
        if (error || got == 0) break;
        error = platform.write(target, block, got, written);
        if (error == 0 && written < got) error = dosError::shortTextWrite;
    }
    if (error == 0) error = platform.setLength(target, length);
    if (target != noHandle) {
        if (error == 0) error = platform.flush(target);
        std::uint16_t closed = platform.close(target);
        if (error == 0) error = closed;
    }
    platform.close(source);
    return error;
}

} // namespace

void createReport(ReportFile& report, std::string_view path, const std::string (&inputs)[3],
                  const char* otherReport) {
    TextFile& file = report.text;
    Io& io = *file.io;
    Files& platform = io.files;
    assignStandard(file, path);
    if (namesAnInput(platform, file.name, inputs)) {
        io.fail(dosError::accessDenied,
                "cannot create " + std::string(file.name) + ": it is one of tally's input files");
        return;
    }
    if (file.name[0] != '\0' && platform.fileKind(file.name) != Files::FileKind::Other) {
        Handle handle = noHandle;
        for (int tries = 0; tries < 8; ++tries) {
            if (platform.createBeside(file.name, report.newName, handle) != 0) break;
            // A new file under the other report's name would be lost when
            // that report takes its place.
            if (!platform.sameFile(report.newName.c_str(), otherReport)) {
                openNewFile(file, handle);
                return;
            }
            platform.close(handle);
            platform.remove(report.newName.c_str());
            report.newName.clear();
        }
        // Whatever kept the new file from being made, the report is written
        // in place as it always was, and fails there if it must.
        io.forgetFailure();
    }
    openForWriting(file);
}

void putInPlace(ReportFile& report) {
    if (report.newName.empty()) return;
    Io& io = *report.text.io;
    Files& platform = io.files;
    std::uint16_t e = platform.replace(report.newName.c_str(), report.text.name);
    if (e == dosError::sharingViolation || e == dosError::accessDenied) {
        e = writeOver(platform, report.newName, report.text.name);
        if (e == 0) {
            platform.remove(report.newName.c_str());
            io.forgetFailure();
        }
    }
    // Whichever step failed, it was the replace of the old report.
    if (e) return io.failAs(e, "cannot replace", report.text.name);
    report.newName.clear();
}

void discardNew(ReportFile& report) {
    if (report.newName.empty()) return;
    Files& platform = report.text.io->files;
    if (report.text.mode == FileMode::Output) {
        platform.close(report.text.handle);
        report.text.mode = FileMode::Closed;
    }
    platform.remove(report.newName.c_str());
    report.newName.clear();
}

} // namespace tally
