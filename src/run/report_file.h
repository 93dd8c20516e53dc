// An output that has a path (a report, the JSON counts, the HTML page) is
// written into a new file beside the old one and takes its place only when it
// is complete, so that a caller never sees a half-written bulletin and a
// failed run leaves yesterday's in place.
#pragma once

#include "share/text_file.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

struct ReportFile {
    explicit ReportFile(Io& io) : text(io) {}
    TextFile text;
    // The new file while it is written; empty when the report is written
    // directly or has taken the old one's place.
    std::string newName;
    // The new file is written over the old report at the end instead of
    // taking its place: the old one has other names, or the new file could
    // not be made beside it.
    bool writeOver = false;
};

// What a report may not be written over: the inputs (by the file each
// names, and by its leaf name in its directory in any letter case, there or
// not, since the next run would read the report there) and the program.
struct ReportGuard {
    std::string config;    // the configuration file, in the current directory
    std::string doorList;  // the door list, in the current directory
    std::string callerLog; // the caller log, in its directory
    std::string program;   // the running program's file; empty when unknown
};

// An output of the run: what it is called in messages, and its path.
struct OutputPath {
    std::string_view label;
    std::string path;
};

// Binds the report to the path of `outputs[index]` and creates it, leaving
// the outcome pending. An empty path is the standard output, and a path that
// names no regular file (a device, an open descriptor such as /dev/stdout)
// is written directly. A path that leads to what `guard` holds, to the file
// of an output before it (in any spelling), or that may not be written at
// all (a named pipe), is refused (5), and so is one that could be put in
// place only by writing over an old report that this run may not write, or
// by making one where none may be made: such a run stops before the log is
// read, never after another output was replaced. The new file is never the
// file that another output names.
void createReport(ReportFile& report, const ReportGuard& guard,
                  const std::vector<OutputPath>& outputs, std::size_t index);

// The checks of createReport, for a preview: what the run would refuse is
// refused alike (pending), and nothing is created, opened for long or
// changed.
void checkReport(ReportFile& report, const ReportGuard& guard,
                 const std::vector<OutputPath>& outputs, std::size_t index);

// Puts the closed report in the old one's place, leaving the outcome
// pending. Where the old one cannot be replaced (another program holds it
// open, it is a mount point, the directory forbids it), it is written over.
void putInPlace(ReportFile& report);

// After a failure: the new file is closed when still open and removed.
// Nothing about this is told; the failure before it is what counts.
void discardNew(ReportFile& report);

} // namespace tally
