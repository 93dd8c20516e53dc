#include "run/run.h"

#include "analysis/scan.h"
#include "platform/dos_error_words.h"
#include "report/format.h"
#include "report/layout.h"
#include "run/console.h"
#include "run/preview.h"
#include "run/report_file.h"
#include "settings/bbs_name.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "settings/file_names.h"
#include "share/check_segments.h"
#include "share/licence.h"
#include "share/record_file.h"
#include "share/text_file.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tally {

namespace {

constexpr std::uint16_t segment = checkSegment::run;

enum class Mode : std::uint8_t { Run, Preview, Help, Version };

// Everything the run builds up; each part is written by one stage only.
struct RunState {
    RunState(Io& ioState, Mode runMode, std::string program)
        : io(ioState), mode(runMode), programPath(std::move(program)), plainReport(ioState),
          ansiReport(ioState), plainPreview(ioState), ansiPreview(ioState) {}
    Io& io;
    Mode mode;
    const std::string programPath;
    PreviewTerminal terminal = PreviewTerminal::None;
    ReportConfig config;
    BbsName bbsName;
    DoorNames doors;
    CallTallies tallies;
    ReportFile plainReport;
    ReportFile ansiReport;
    PreviewReport plainPreview;
    PreviewReport ansiPreview;
};

class AnsiOpening final : public ScanListener {
  public:
    explicit AnsiOpening(TextFile& ansi) : ansi_(ansi) {}
    void afterFirstLine() override { writeAnsiOpening(ansi_); }

  private:
    TextFile& ansi_;
};

void replaceReports(RunState& state, Console& console);

// Why a standard text file of that name cannot be opened for reading; 0
// when it can. Opened as the load opens it, sharing all: a holder that lets
// the load in must not make the file count as missing.
std::uint16_t openError(Io& io, std::string_view name) {
    setOpenMode(io, ReadDenyNone);
    RecordFile probe(io);
    assignRecords(probe, name, 1);
    openRecords(probe);
    if (std::uint16_t e = io.takeError()) return e;
    closeRecords(probe);
    io.check({segment, 0x0100});
    return 0;
}

// Said before the missing-configuration line: where there is none, where
// tally looked, as that line sends the sysop to set up a site that may well
// exist elsewhere; where one is there but cannot be opened, why.
std::string noConfigurationHint(Files& files, const std::string& path, std::uint16_t opened) {
    FileInfo info;
    if (opened == dosError::fileNotFound || opened == dosError::pathNotFound)
        return "tally: no " + std::string(configFileName) + " to read in " +
               files.currentDirectory() +
               "; run tally in the site's directory, or tlinst there to make one";
    const bool directory =
        files.fileInfo(path.c_str(), info) == 0 && info.type == FileInfo::Type::Directory;
    return "tally: cannot read " + path + ": " +
           (directory ? std::string("it is a directory") : dosErrorText(opened));
}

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
    if (std::uint16_t opened = openError(io, configPath)) {
        console.line(noConfigurationHint(io.files, configPath, opened), {segment, 0x0018});
        console.line("Please run TLINST before running TALLY2 !", {segment, 0x0020});
        return 1;
    }
    loadConfig(io, configPath, state.config);
    loadBbsName(io, configPath, state.bbsName);
    const std::string doorListPath = io.files.matchLetterCase(doorListFileName);
    refuseOddInput(io, doorListPath, {segment, 0x0024});
    if (canOpen(io, doorListPath)) loadDoorNames(io, doorListPath, state.doors);

    const std::string logName = io.files.matchLetterCase(callerLogPath(state.config));
    refuseOddInput(io, logName, {segment, 0x0028});
    const bool preview = state.mode == Mode::Preview;
    TextFile& plain = preview ? static_cast<TextFile&>(state.plainPreview) : state.plainReport.text;
    TextFile& ansi = preview ? static_cast<TextFile&>(state.ansiPreview) : state.ansiReport.text;
    const ReportGuard guard{configPath, doorListPath, logName, state.programPath};
    const std::string plainPath(state.config.plainReportPath.view());
    const std::string ansiPath(state.config.ansiReportPath.view());
    if (preview) {
        // What the run would refuse, the preview refuses at the same place.
        checkReport(state.plainReport, plainPath, guard);
        io.check({segment, 0x0030});
        checkReport(state.ansiReport, ansiPath, guard);
        io.check({segment, 0x0040});
        openPreview(state.plainPreview);
        openPreview(state.ansiPreview);
    } else {
        createReport(state.plainReport, plainPath, guard, ansiPath.c_str());
        io.check({segment, 0x0030});
        createReport(state.ansiReport, ansiPath, guard, plainPath.c_str());
        io.check({segment, 0x0040});
    }

    RecordFile logSize(io);
    assignRecords(logSize, logName, 1);
    setOpenMode(io, ReadDenyNone);
    openRecords(logSize);
    io.check({segment, 0x0050});

    console.setForeground(15);
    console.setBackground(0);
    std::uint64_t size = recordCount(logSize);
    io.check({segment, 0x0060});
    // A handle's position stops at 4 GiB - 1; a log that reaches it is
    // measured by its name instead.
    FileInfo info;
    if (size == UINT32_MAX && io.files.fileInfo(logName.c_str(), info) == 0) size = info.size;
    LineText sizeLine;
    sizeLine.assign("Callers Log Size Is : ");
    sizeLine.append(groupThousands(static_cast<std::int64_t>(size)).view()); // a file size fits
    sizeLine.append(" bytes.");
    console.line(sizeLine.view(), {segment, 0x0070});
    closeRecords(logSize);
    io.check({segment, 0x0080});

    console.line("Now Processing " + callerLogPath(state.config) + "...", {segment, 0x0090});

    AnsiOpening opening(ansi);
    scanCallerLog(io, logName, state.tallies, opening);
    writeReports({plain, ansi},
                 {state.config, state.tallies, state.doors, state.bbsName.view(), clock.today()});

    closeFile(ansi);
    io.check({segment, 0x00A0});
    closeFile(plain);
    io.check({segment, 0x00B0});
    replaceReports(state, console);
    if (preview) {
        showPreview(io, state.ansiPreview, state.terminal);
        io.check({segment, 0x00F0});
    }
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

constexpr std::string_view knownOptions[] = {"--help", "-h", "--version", "--preview"};

// The first argument that looks like an option and is none of tally's: a typo
// that must not make a full run. Other arguments (a node number, a DOS switch
// such as /B) are ignored, as a BBS event may pass some.
const std::string* unknownOption(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] != '-') continue;
        if (std::find(std::begin(knownOptions), std::end(knownOptions), arg) ==
            std::end(knownOptions))
            return &arg;
    }
    return nullptr;
}

Mode modeOf(const std::vector<std::string>& args) {
    auto given = [&](std::string_view option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    if (given("--help") || given("-h")) return Mode::Help;
    if (given("--version")) return Mode::Version;
    return given("--preview") ? Mode::Preview : Mode::Run;
}

// Said on the console (standard error) before anything is opened.
int refuseArguments(const Platform& platform, const std::string& option) {
    ConsoleDevice& console = platform.console;
    const ConsoleAttr attr = console.consoleAttrAtCursor();
    for (const std::string& line :
         {"tally: unknown option '" + option + "'", std::string("Usage: tally [--preview]"),
          std::string("Try 'tally --help' for more information.")})
        console.consoleLine(line, attr);
    console.consoleClose();
    return 2;
}

std::string helpText() {
    std::string text = "Usage: tally [--preview]\n";
    text += R"(Counts what the callers of a BBS did, from its caller log CALLERS.LOG, and
writes the statistics report twice: as plain text and with ANSI colours, in
code page 437 with CR LF line ends, to be shown to callers as bulletins.

tally reads TALLY2.CFG, and DOOR.LST when there is one, from the current
directory: run it in the directory of the site. TALLY2.CFG, which tlinst
writes, names the directory of the caller log, the two report files, the
statistics shown and the BBS name.

  --preview    make the run as configured, but write only the ANSI report,
               to standard output (on a terminal in its encoding, without
               the bytes meant for the BBS); no report file is touched
  -h, --help   show this help
  --version    show the version and the licence
An unknown option (an argument beginning with '-') is refused; any other
argument is ignored.

Exit status: 0 done, 1 no TALLY2.CFG, 2 an unknown option, 255 interrupted,
otherwise the number of the runtime error. )";
#ifdef _WIN32
    // The zip holds the manuals beside the programs.
    text += "The manual: tally-manual.html and\n"
            "tlinst-manual.html beside tally.exe, or the same as .txt files.\n";
#else
    text += "The manual: man tally, and man tlinst.\n";
#endif
    return text;
}

std::string versionText() {
    return "tally " TALLY_VERSION "\n" + std::string(licenceLines);
}

} // namespace

bool canOpen(Io& io, std::string_view name) {
    return openError(io, name) == 0;
}

int runTally(const Platform& platform, const std::vector<std::string>& args,
             const std::string& programPath) {
    if (const std::string* unknown = unknownOption(args))
        return refuseArguments(platform, *unknown);
    const Mode mode = modeOf(args);
    // Help and version open nothing; a failed write gives its error number.
    if (mode == Mode::Help || mode == Mode::Version) {
        const auto e =
            writeStandardOutput(platform.files, mode == Mode::Help ? helpText() : versionText());
        if (e) {
            platform.console.consoleLine("tally: cannot write the standard output: " +
                                             platform.files.describeError(e),
                                         platform.console.consoleAttrAtCursor());
            platform.console.consoleClose();
        }
        return e;
    }
    Io io(platform.files);
    // The records are large enough to keep off the stack of small systems.
    auto state = std::make_unique<RunState>(io, mode, programPath);
    if (mode == Mode::Preview) {
        state->terminal = platform.console.standardOutputIsUtf8Terminal() ? PreviewTerminal::Utf8
                          : platform.files.isDevice(standardOutput)       ? PreviewTerminal::Other
                                                                          : PreviewTerminal::None;
    }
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
