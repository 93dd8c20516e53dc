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
        // The lead byte follows the opening line; the marks stand alone on the
        // last line, which is left empty.
        std::string kept(report);
        const std::string_view closing = reportClosingMarks;
        const auto opening = kept.find("\r\n");
        if (opening != std::string::npos && kept.compare(opening + 2, 1, reportLeadByte) == 0)
            kept.erase(opening + 2, 1);
        if (kept.size() >= closing.size() + 2 &&
            kept.compare(kept.size() - closing.size() - 2, closing.size(), closing) == 0)
            kept.erase(kept.size() - closing.size() - 2, closing.size());
        converted = utf8FromCodePage437(kept);
        report = converted;
    }
    if (auto e = writeStandardOutput(io.files, report)) io.fail(e);
}

} // namespace tally
