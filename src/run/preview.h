// The reports of a preview: written in memory instead of to their files, and
// then only the ANSI report shown on standard output.
#pragma once

#include "share/text_file.h"

#include <cstdint>
#include <string>

namespace tally {

struct PreviewReport : TextFile {
    explicit PreviewReport(Io& ioState) : TextFile(ioState) {}
    std::string bytes;
};

// Opens the report for output into its bytes; nothing can fail.
void openPreview(PreviewReport& report);

// Where the preview goes: a terminal (a device) that shows UTF-8, a terminal
// in another encoding, or anything else (a file, a pipe).
enum class PreviewTerminal : std::uint8_t { None, Utf8, Other };

// Writes the closed ANSI report to standard output, leaving the outcome
// pending. For a terminal it loses every control byte but CR, LF and the
// colour sequences (the lead byte and the marks at its end are meant for the
// BBS, and an ENQ would make a terminal answer), and is converted from code
// page 437 to the terminal's encoding, a character that encoding lacks
// shown in ASCII; anywhere else it goes as it stands, byte for byte as the
// report file.
void showPreview(Io& io, const PreviewReport& ansi, PreviewTerminal terminal);

} // namespace tally
