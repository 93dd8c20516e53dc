#include "run/report_file.h"

#include "platform/letter_case.h"
#include "share/write_over.h"

namespace tally {

namespace {

// A path's last component, and its directory ("." for none).
std::string_view leafOf(std::string_view path) {
    auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string directoryOf(std::string_view path) {
    auto cut = path.find_last_of("/\\");
    if (cut == std::string_view::npos) return ".";
    return cut == 0 ? std::string(path.substr(0, 1)) : std::string(path.substr(0, cut));
}

// A report named like an input in that input's directory, in any letter
// case, is read as that input by the next run, whether the input is there
// now or not; and one named like another output there would be that one
// where letter case makes no difference.
bool takesTheName(Files& platform, std::string_view given, const std::string& read) {
    const std::string report = platform.systemName(given), other = platform.systemName(read);
    if (!sameIgnoringCase(leafOf(report), leafOf(other))) return false;
    std::string mine = directoryOf(report), theirs = directoryOf(other);
    return mine == theirs || platform.sameFile(mine.c_str(), theirs.c_str());
}

// A name is checked as typed and as its links lead, since a link named like
// no other file may lead to that file's name.
bool sameFileAs(Files& platform, const char* name, const std::string& other) {
    return platform.sameFile(name, other.c_str()) || takesTheName(platform, name, other) ||
           takesTheName(platform, platform.resolvedName(name), other);
}

// Why the report may not be written at its path; empty when it may.
std::string refusal(Files& platform, const char* name, const ReportGuard& guard) {
    for (const std::string* input : {&guard.callerLog, &guard.config, &guard.doorList}) {
        if (sameFileAs(platform, name, *input)) return "it is one of tally's input files";
    }
    if (!guard.program.empty() && platform.sameFile(name, guard.program.c_str()))
        return "it is the running program";
    // Where the running program cannot be told, any program may be it.
    FileInfo info;
    if (guard.program.empty() && platform.fileInfo(name, info) == 0 && info.executable)
        return "it is a program, and the running program cannot be told from it";
    return {};
}

// An old report that will be written over must let this run write it, or
// the run would stop only at the end, after the other report was replaced.
// Only a refusal that lasts counts: another program's hold may be gone by
// then. Opening it changes nothing.
bool writableInPlace(Io& io, const char* name) {
    Handle handle = noHandle;
    std::uint16_t e = io.files.openInPlace(name, handle);
    if (e == 0) {
        io.files.close(handle);
        return true;
    }
    if (e != dosError::accessDenied && e != dosError::writeProtected) {
        io.forgetFailure();
        return true;
    }
    io.failAs(e, "cannot replace", name);
    return false;
}

// The refusal of an output on the file of an output before it; false when
// it is refused (pending).
bool ownFile(Io& io, const char* name, const std::vector<OutputPath>& outputs, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        const OutputPath& earlier = outputs[i];
        if (!earlier.path.empty() && sameFileAs(io.files, name, earlier.path)) {
            io.fail(dosError::accessDenied, "cannot create " + std::string(name) +
                                                ": it is also the file of the " +
                                                std::string(earlier.label));
            return false;
        }
    }
    return true;
}

} // namespace

void checkReport(ReportFile& report, const ReportGuard& guard,
                 const std::vector<OutputPath>& outputs, std::size_t index) {
    TextFile& file = report.text;
    Io& io = *file.io;
    Files& platform = io.files;
    assignStandard(file, outputs[index].path);
    if (file.name[0] == '\0') return;
    std::string cannot = "cannot create " + std::string(file.name) + ": ";
    if (std::string why = refusal(platform, file.name, guard); !why.empty())
        return io.fail(dosError::accessDenied, cannot + why);
    FileInfo info;
    switch (platform.fileKind(file.name)) {
    case Files::FileKind::Refused:
        return io.fail(dosError::accessDenied, cannot + platform.describeError(5));
    case Files::FileKind::Other:
        if (platform.fileInfo(file.name, info) == 0 && info.type == FileInfo::Type::Directory)
            return io.fail(dosError::accessDenied, cannot + "it is a directory");
        return;
    case Files::FileKind::Missing: {
        // Only a report whose directory is there can be made.
        const std::uint16_t e = platform.fileInfo(file.name, info);
        if (e != 0 && e != dosError::fileNotFound)
            return io.fail(e, cannot + platform.describeError(e));
        ownFile(io, file.name, outputs, index);
        return;
    }
    case Files::FileKind::Regular:
    case Files::FileKind::Linked:
        if (ownFile(io, file.name, outputs, index)) writableInPlace(io, file.name);
        return;
    }
}

void createReport(ReportFile& report, const ReportGuard& guard,
                  const std::vector<OutputPath>& outputs, std::size_t index) {
    TextFile& file = report.text;
    Io& io = *file.io;
    Files& platform = io.files;
    assignStandard(file, outputs[index].path);
    if (file.name[0] == '\0') return openForWriting(file);
    std::string cannot = "cannot create " + std::string(file.name) + ": ";
    if (std::string why = refusal(platform, file.name, guard); !why.empty())
        return io.fail(dosError::accessDenied, cannot + why);
    Files::FileKind kind = platform.fileKind(file.name);
    if (kind == Files::FileKind::Refused)
        return io.fail(dosError::accessDenied, cannot + platform.describeError(5));
    // Outputs may share a device (/dev/null, say), never a file: the later
    // one would take the earlier one's place.
    if (kind == Files::FileKind::Other) return openForWriting(file);
    if (!ownFile(io, file.name, outputs, index)) return;
    report.writeOver = kind == Files::FileKind::Linked;
    if (report.writeOver && !writableInPlace(io, file.name)) return;
    Handle handle = noHandle;
    std::uint16_t refused = 0;
    for (int tries = 0; tries < 8; ++tries) {
        if ((refused = platform.createBeside(file.name, report.newName, handle)) != 0) break;
        // A new file under another output's name would be lost when that
        // output takes its place.
        bool another = false;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            another =
                another || (i != index && !outputs[i].path.empty() &&
                            platform.sameFile(report.newName.c_str(), outputs[i].path.c_str()));
        if (!another) return openNewFile(file, handle);
        platform.close(handle);
        platform.remove(report.newName.c_str());
        report.newName.clear();
    }
    // No descriptor left for a new file: the process or the system is at
    // its limit, which no other place for the file would change.
    if (refused == dosError::tooManyOpenFiles) return io.fail(refused);
    // With no old report and no directory for it there is nothing to keep,
    // and on a read-only file system nothing can change: the report fails
    // where it always did, before the log is read.
    bool noDirectory = refused == dosError::pathNotFound || refused == dosError::fileNotFound;
    if ((kind == Files::FileKind::Missing && noDirectory) || refused == dosError::writeProtected)
        return openForWriting(file);
    // Where no report is yet and none may be made, there is nothing to write
    // over at the end either.
    if (kind == Files::FileKind::Missing && refused == dosError::accessDenied)
        return io.failAs(refused, "cannot create", file.name);
    // An old report is opened to see; a missing one would be made by that.
    if (kind != Files::FileKind::Missing && !writableInPlace(io, file.name)) return;
    // No new file beside the old report (a read-only directory, no free
    // inodes, a long path): the report is made elsewhere and written over
    // the old one only once it is complete, so a failed run keeps it.
    io.forgetFailure();
    report.writeOver = true;
    if (platform.createTemporary(report.newName, handle) != 0) {
        report.newName.clear();
        return io.fail(dosError::accessDenied,
                       cannot + "no new file can be made beside it or among the temporary files");
    }
    openNewFile(file, handle);
}

void putInPlace(ReportFile& report) {
    if (report.newName.empty()) return;
    Io& io = *report.text.io;
    Files& platform = io.files;
    if (!report.writeOver) {
        std::uint16_t e = platform.replace(report.newName.c_str(), report.text.name);
        if (e == 0) {
            report.newName.clear();
            return;
        }
        if (!writingOverMayHelp(e)) return io.fail(e);
        io.forgetFailure();
    }
    // Whichever step of the write-over failed, it was the replace of the
    // old report.
    if (auto e = writeOver(platform, report.newName.c_str(), report.text.name))
        return io.failAs(e, "cannot replace", report.text.name);
    platform.remove(report.newName.c_str());
    io.forgetFailure();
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
