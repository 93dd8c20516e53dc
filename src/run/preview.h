// The reports of a preview: written in memory instead of to their files, and
// then only the ANSI report shown on standard output.
#pragma once

#include "share/text_file.h"

#include <string>

namespace tally {

struct PreviewReport : TextFile {
    explicit PreviewReport(Io& ioState) : TextFile(ioState) {}
    std::string bytes;
};

// Opens the report for output into its bytes; nothing can fail.
void openPreview(PreviewReport& report);

// Writes the closed ANSI report to standard output, leaving the outcome
// pending. For a terminal that shows UTF-8 it is converted from code page
// 437 and loses the control bytes at its ends, which are meant for the BBS;
// anywhere else it goes as it stands, byte for byte as the report file.
void showPreview(Io& io, const PreviewReport& ansi, bool utf8Terminal);

} // namespace tally
