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

namespace tally {

namespace {

constexpr std::uint16_t segment = 0x0001;

// Everything the run builds up; each part is written by one stage only.
struct RunState {
    explicit RunState(Io& ioState) : io(ioState), plainReport(ioState), ansiReport(ioState) {}
    Io& io;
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
    if (canOpen(io, doorListPath)) loadDoorNames(io, doorListPath, state.doors);

    const std::string logName = callerLogName(io, state.config);
    const std::string inputs[3] = {logName, configPath, doorListPath};
    const std::string plainPath(state.config.plainReportPath.view());
    const std::string ansiPath(state.config.ansiReportPath.view());
    createReport(state.plainReport, plainPath, inputs, ansiPath.c_str());
    io.check({segment, 0x0030});
    createReport(state.ansiReport, ansiPath, inputs, plainPath.c_str());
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
// keyboard break has ended keeps them.
void replaceReports(RunState& state, Console& console) {
    Io& io = state.io;
    console.noticeBreak();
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
    // Opened as the load opens it, sharing all: a holder that lets the load
    // in must not make the file count as missing.
    setOpenMode(io, ReadDenyNone);
    RecordFile probe(io);
    assignRecords(probe, name, 1);
    openRecords(probe);
    if (io.takeError() != 0) return false;
    closeRecords(probe);
    io.check({segment, 0x0100});
    return true;
}

int runTally(const Platform& platform) {
    Io io(platform.files);
    // The records are large enough to keep off the stack of small systems.
    auto state = std::make_unique<RunState>(io);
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
    } catch (const KeyboardBreak&) {
        discardNew(state->ansiReport);
        discardNew(state->plainReport);
        exitCode = 255;
    }
    platform.console.consoleClose();
    return exitCode;
}

} // namespace tally
