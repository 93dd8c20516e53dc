#include "run/preview.h"

#include "platform/code_page_437.h"
#include "report/layout.h"

namespace tally {

namespace {

std::uint16_t keep(TextFile& file) {
    // Only a PreviewReport is given these handlers.
    auto& report = static_cast<PreviewReport&>(file);
    report.bytes.append(reinterpret_cast<const char*>(file.bufferRef), file.bufferPos);
    file.bufferPos = 0;
    file.bufferEnd = 0;
    return 0;
}

} // namespace

void openPreview(PreviewReport& report) {
    report.bytes.clear();
    openOutputTo(report, keep);
}

void showPreview(Io& io, const PreviewReport& ansi, bool utf8Terminal) {
    std::string_view report = ansi.bytes;
    std::string converted;
    if (utf8Terminal) {
        converted = utf8FromCodePage437(withoutBbsMarks(report));
        report = converted;
    }
    if (auto e = writeStandardOutput(io.files, report)) io.fail(e);
}

} // namespace tally
