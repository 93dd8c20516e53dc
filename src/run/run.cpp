#include "run/run.h"

#include "analysis/scan.h"
#include "report/format.h"
#include "report/layout.h"
#include "run/console.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "share/record_file.h"
#include "share/text_file.h"

#include <cstdio>

namespace tally {

namespace {

constexpr std::uint16_t segment = 0x0001;

constexpr std::string_view configName = "TALLY2.CFG";
constexpr std::string_view doorListName = "DOOR.LST";

// Everything the run builds up; each part is written by one stage only.
struct RunState {
    explicit RunState(Io& io) : io(io), plainReport(io), ansiReport(io) {}
    Io& io;
    ReportConfig config;
    DoorNames doors;
    CallTallies tallies;
    TextFile plainReport;
    TextFile ansiReport;
};

class AnsiOpening final : public ScanListener {
  public:
    explicit AnsiOpening(TextFile& ansi) : ansi_(ansi) {}
    void afterFirstLine() override { writeAnsiOpening(ansi_); }

  private:
    TextFile& ansi_;
};

// Creating a report over one of the program's own inputs would destroy the
// sysop's data, so such a create is refused as access denied.
void createReport(Io& io, TextFile& report, std::string_view path, const std::string (&inputs)[3],
                  CheckSite site) {
    assignStandard(report, path);
    bool overInput = false;
    for (const std::string& input : inputs)
        overInput = overInput || io.platform.sameFile(report.name, input.c_str());
    if (overInput)
        io.fail(dosError::accessDenied);
    else
        openForWriting(report);
    io.check(site);
}

int run(RunState& state, Console& console) {
    Io& io = state.io;
    console.line("TALLY v.2.01", {segment, 0x0010});
    if (!canOpen(io, configName)) {
        console.line("Please run TLINST before running TALLY2 !", {segment, 0x0020});
        return 1;
    }
    loadConfig(io, state.config);
    if (canOpen(io, doorListName)) loadDoorNames(io, state.doors);

    std::string logName = callerLogName(io, state.config);
    const std::string inputs[3] = {logName, io.platform.matchLetterCase(configName),
                                   io.platform.matchLetterCase(doorListName)};
    createReport(io, state.plainReport, state.config.plainReportPath.view(), inputs,
                 {segment, 0x0030});
    createReport(io, state.ansiReport, state.config.ansiReportPath.view(), inputs,
                 {segment, 0x0040});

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
    processing += "CALLERS.LOG...";
    console.line(processing, {segment, 0x0090});

    AnsiOpening opening(state.ansiReport);
    scanCallerLog(io, state.config, state.tallies, opening);
    writeReports({state.plainReport, state.ansiReport},
                 {state.config, state.tallies, state.doors, bbsName()}, io.platform);

    closeFile(state.ansiReport);
    io.check({segment, 0x00A0});
    closeFile(state.plainReport);
    io.check({segment, 0x00B0});
    console.line("Done.", {segment, 0x00C0});
    return 0;
}

void writeRunTimeError(Platform& platform, const RunTimeError& error) {
    char line[40];
    int n = std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n",
                          unsigned(error.number), unsigned(error.site.segment),
                          unsigned(error.site.offset));
    std::uint16_t written = 0;
    platform.write(standardOutput, line, static_cast<std::uint16_t>(n), written);
}

} // namespace

bool canOpen(Io& io, std::string_view name) {
    TextFile probe(io);
    assignStandard(probe, io.platform.matchLetterCase(name));
    openForReading(probe);
    if (io.takeError() != 0) return false;
    closeFile(probe);
    io.check({segment, 0x0100});
    return true;
}

int runTally(Platform& platform) {
    Io io(platform);
    // The records are large enough to keep off the stack of small systems.
    auto state = std::make_unique<RunState>(io);
    Console console(io);
    int exitCode;
    try {
        exitCode = run(*state, console);
    } catch (const RunTimeError& error) {
        platform.consoleClose();
        writeRunTimeError(platform, error);
        return error.number;
    } catch (const KeyboardBreak&) {
        exitCode = 255;
    }
    platform.consoleClose();
    return exitCode;
}

} // namespace tally
