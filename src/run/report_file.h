// A report that has a path is written into a new file beside the old report
// and takes its place only when it is complete, so that a caller never sees
// a half-written bulletin and a failed run leaves yesterday's in place.
#pragma once

#include "share/text_file.h"

#include <string>
#include <string_view>

namespace tally {

struct ReportFile {
    explicit ReportFile(Io& io) : text(io) {}
    TextFile text;
    // The new file while it is written; empty when the report is written
    // directly or has taken the old one's place.
    std::string newName;
};

// Binds the report to its path and creates it, leaving the outcome pending.
// An empty path is the standard output, and a path that names no regular
// file (a device, a pipe) is written directly, as is a report for which no
// new file can be made beside it. A path that leads to one of `inputs` is
// refused (5). The new file is never the file that `otherReport` names.
void createReport(ReportFile& report, std::string_view path, const std::string (&inputs)[3],
                  const char* otherReport);

// Puts the closed report in the old one's place, leaving the outcome
// pending. Where the system refuses because another program holds the old
// report open, the report is written over the old one instead.
void putInPlace(ReportFile& report);

// After a failure: the new file is closed when still open and removed.
// Nothing about this is told; the failure before it is what counts.
void discardNew(ReportFile& report);

} // namespace tally
