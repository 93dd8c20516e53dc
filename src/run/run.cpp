#include "run/run.h"

#include "analysis/scan.h"
#include "report/format.h"
#include "report/layout.h"
#include "run/console.h"
#include "run/report_file.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "settings/file_names.h"
#include "share/record_file.h"
#include "share/text_file.h"

#include <cstdio>
#include <utility>

namespace tally {

namespace {

constexpr std::uint16_t segment = 0x0001;

// Everything the run builds up; each part is written by one stage only.
struct RunState {
    RunState(Io& ioState, std::string program)
        : io(ioState), programPath(std::move(program)), plainReport(ioState), ansiReport(ioState) {}
    Io& io;
    const std::string programPath;
    ReportConfig config;
    DoorNames doors;
    CallTallies tallies;
    ReportFile plainReport;
    ReportFile ansiReport;
};

class AnsiOpening final : public ScanListener {
  public:
    explicit AnsiOpening(TextFile& ansi) : ansi_(ansi) {}
    void afterFirstLine() override { writeAnsiOpening(ansi_); }

  private:
    TextFile& ansi_;
};

void replaceReports(RunState& state, Console& console);

// A caller log or door list that is a device, a pipe or a directory may
// never end, or hold the run up for ever; it is refused before it is read.
// One the system cannot look at is left to the open, which says why.
void refuseOddInput(Io& io, const std::string& path, CheckSite site) {
    Files::FileKind kind = io.files.fileKind(path.c_str());
    FileInfo info;
    if (kind == Files::FileKind::Refused)
        io.fail(dosError::accessDenied, "cannot read " + path + ": " + io.files.describeError(5));
    else if (kind == Files::FileKind::Other && io.files.fileInfo(path.c_str(), info) == 0)
        io.fail(dosError::accessDenied,
                "cannot read " + path +
                    ": it is not a regular file (a device, a pipe or a directory)");
    io.check(site);
}

// Each input name is matched to the file system's letter case once, and
// that one path is used for the existence test, the load, the guard against
// a report over it, and the scan.
int run(RunState& state, Console& console, ClockAndBreak& clock) {
    Io& io = state.io;
    console.line(programBanner(), {segment, 0x0010});
    const std::string configPath = io.files.matchLetterCase(configFileName);
    if (!canOpen(io, configPath)) {
        console.line("Please run TLINST before running TALLY2 !", {segment, 0x0020});
        return 1;
    }
    loadConfig(io, configPath, state.config);
    const std::string doorListPath = io.files.matchLetterCase(doorListFileName);
    refuseOddInput(io, doorListPath, {segment, 0x0024});
    if (canOpen(io, doorListPath)) loadDoorNames(io, doorListPath, state.doors);

    const std::string logName = callerLogName(io, state.config);
    refuseOddInput(io, logName, {segment, 0x0028});
    const ReportGuard guard{configPath, doorListPath, logName, state.programPath};
    const std::string plainPath(state.config.plainReportPath.view());
    const std::string ansiPath(state.config.ansiReportPath.view());
    createReport(state.plainReport, plainPath, guard, ansiPath.c_str());
    io.check({segment, 0x0030});
    createReport(state.ansiReport, ansiPath, guard, plainPath.c_str());
    io.check({segment, 0x0040});

    RecordFile logSize(io);
    assignRecords(logSize, logName, 1);
    setOpenMode(io, ReadDenyNone);
    openRecords(logSize);
    io.check({segment, 0x0050});

    console.setForeground(15);
    console.setBackground(0);
    std::uint32_t size = recordCount(logSize);
    io.check({segment, 0x0060});
    LineText sizeLine;
    sizeLine.assign("Callers Log Size Is : ");
    sizeLine.append(groupThousands(size).view());
    sizeLine.append(" bytes.");
    console.line(sizeLine.view(), {segment, 0x0070});
    closeRecords(logSize);
    io.check({segment, 0x0080});

    std::string processing = "Now Processing ";
    processing += state.config.logDirectory.view();
    processing += callerLogFileName;
    processing += "...";
    console.line(processing, {segment, 0x0090});

    AnsiOpening opening(state.ansiReport.text);
    scanCallerLog(io, logName, state.tallies, opening);
    writeReports({state.plainReport.text, state.ansiReport.text},
                 {state.config, state.tallies, state.doors, bbsName(), clock.today()});

    closeFile(state.ansiReport.text);
    io.check({segment, 0x00A0});
    closeFile(state.plainReport.text);
    io.check({segment, 0x00B0});
    replaceReports(state, console);
    console.line("Done.", {segment, 0x00C0});
    return 0;
}

// Only a run that went through replaces the old reports; one that a
// keyboard break has ended keeps them. Once the first report is replaced a
// break no longer ends the run, which would leave one report of each day.
void replaceReports(RunState& state, Console& console) {
    Io& io = state.io;
    console.noticeBreak();
    console.ignoreBreaks();
    putInPlace(state.ansiReport);
    io.check({segment, 0x00D0});
    putInPlace(state.plainReport);
    io.check({segment, 0x00E0});
}

// The line before the run-time error line that says what failed.
void writeFailure(const Platform& platform, const Io& io, const RunTimeError& error) {
    std::string line = "tally: ";
    line +=
        io.failureText().empty() ? platform.files.describeError(error.number) : io.failureText();
    ConsoleAttr attr = platform.console.consoleAttrAtCursor();
    attr.blink = false;
    platform.console.consoleLine(line, attr);
}

void writeRunTimeError(Files& files, const RunTimeError& error) {
    char line[40];
    int n = std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n",
                          unsigned(error.number), unsigned(error.site.segment),
                          unsigned(error.site.offset));
    std::uint16_t written = 0;
    files.write(standardOutput, line, static_cast<std::uint16_t>(n), written);
}

} // namespace

bool canOpen(Io& io, std::string_view name) {
    TextFile probe(io);
    assignStandard(probe, name);
    openForReading(probe);
    if (io.takeError() != 0) return false;
    closeFile(probe);
    io.check({segment, 0x0100});
    return true;
}

int runTally(const Platform& platform, const std::string& programPath) {
    Io io(platform.files);
    // The records are large enough to keep off the stack of small systems.
    auto state = std::make_unique<RunState>(io, programPath);
    Console console(io, platform.console, platform.clock);
    int exitCode;
    try {
        exitCode = run(*state, console, platform.clock);
    } catch (const RunTimeError& error) {
        discardNew(state->ansiReport);
        discardNew(state->plainReport);
        writeFailure(platform, io, error);
        platform.console.consoleClose();
        writeRunTimeError(platform.files, error);
        return error.number;
    } catch (const KeyboardBreak& stop) {
        discardNew(state->ansiReport);
        discardNew(state->plainReport);
        exitCode = stop.exitCode;
    }
    platform.console.consoleClose();
    return exitCode;
}

} // namespace tally
