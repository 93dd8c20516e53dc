#include "run/report_file.h"

namespace tally {

namespace {

bool namesAnInput(Files& platform, const char* name, const std::string (&inputs)[3]) {
    for (const std::string& input : inputs) {
        if (platform.sameFile(name, input.c_str())) return true;
    }
    return false;
}

// Copies the finished new file over the old report, for when the old one
// cannot be replaced. Gives 0 or the first error.
std::uint16_t writeOver(Files& platform, const std::string& from, const char* to) {
    Handle source = noHandle, target = noHandle;
    if (auto e = platform.open(from.c_str(), 0, source)) return e;
    std::uint16_t error = platform.create(to, target);
    char block[16 * 1024];
    while (error == 0) {
        std::uint16_t got = 0, written = 0;
        error = platform.read(source, block, sizeof block, got);
        if (error || got == 0) break;
        error = platform.write(target, block, got, written);
        if (error == 0 && written < got) error = dosError::shortTextWrite;
    }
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
    if (e) return io.fail(e);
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
