#include "run/run.h"

#include "analysis/scan.h"
#include "platform/dos_error_words.h"
#include "report/counts_json.h"
#include "report/format.h"
#include "report/html_page.h"
#include "report/layout.h"
#include "run/console.h"
#include "run/preview.h"
#include "run/report_file.h"
#include "settings/bbs_name.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "settings/file_names.h"
#include "settings/outputs.h"
#include "share/check_segments.h"
#include "share/licence.h"
#include "share/record_file.h"
#include "share/text_file.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <utility>

namespace tally {

namespace {

constexpr std::uint16_t segment = checkSegment::run;

enum class Mode : std::uint8_t { Run, Preview, Json, Help, Version };

// The I/O check places of an output's stages. The two reports keep the
// places they have always had.
struct OutputSites {
    std::uint16_t create, write, close, replace;
};

// What the outputs beyond the reports hold, made from what the reports are
// made of once the reports are written.
using OutputContent = std::string (*)(Io& io, const ReportInput& input, std::uint64_t logSize);

std::string countsContent(Io&, const ReportInput& input, std::uint64_t logSize) {
    return countsJson(input, logSize);
}

std::string ansiReportBytes(Io& io, const ReportInput& input);

std::string pageContent(Io& io, const ReportInput& input, std::uint64_t) {
    return htmlPage(ansiReportBytes(io, input), input.bbsName);
}

// How the run makes each kind of output; the report writer writes the
// reports, so they have no content here.
struct OutputMaking {
    OutputKind kind;
    OutputSites sites;
    OutputContent content;
};

constexpr OutputMaking outputMakings[] = {
    {OutputKind::PlainReport, {0x0030, 0x0000, 0x00B0, 0x00E0}, nullptr},
    {OutputKind::AnsiReport, {0x0040, 0x0000, 0x00A0, 0x00D0}, nullptr},
    {OutputKind::CountsJson, {0x0042, 0x0098, 0x00A8, 0x00D8}, countsContent},
    {OutputKind::HtmlPage, {0x0044, 0x009C, 0x00AC, 0x00DC}, pageContent},
};

const OutputMaking& makingOf(OutputKind kind) {
    for (const OutputMaking& making : outputMakings) {
        if (making.kind == kind) return making;
    }
    return outputMakings[0]; // not reached: every kind has its row
}

OutputSites sitesOf(OutputKind kind) {
    return makingOf(kind).sites;
}

// An output of the run: its setting, and its file while it is written.
struct Output {
    Output(Io& io, OutputSetting outputSetting) : setting(std::move(outputSetting)), file(io) {}
    OutputSetting setting;
    ReportFile file;
    // The outputs beyond the reports are written a few kilobytes at a
    // time, not in the reports' 128-byte steps.
    std::vector<std::uint8_t> buffer;
};

// Everything the run builds up; each part is written by one stage only.
struct RunState {
    RunState(Io& ioState, Mode runMode, std::string program)
        : io(ioState), mode(runMode), programPath(std::move(program)), plainPreview(ioState),
          ansiPreview(ioState) {}
    Io& io;
    Mode mode;
    const std::string programPath;
    PreviewTerminal terminal = PreviewTerminal::None;
    ReportConfig config;
    SiteSettings site;
    DoorNames doors;
    CallTallies tallies;
    std::uint64_t logSize = 0;
    // In the order they are created; a list, as a file stays where it is.
    std::list<Output> outputs;
    PreviewReport plainPreview;
    PreviewReport ansiPreview;

    Output* find(OutputKind kind) {
        for (Output& output : outputs) {
            if (output.setting.kind == kind) return &output;
        }
        return nullptr;
    }
};

class AnsiOpening final : public ScanListener {
  public:
    explicit AnsiOpening(TextFile& ansi) : ansi_(ansi) {}
    void afterFirstLine() override { writeAnsiOpening(ansi_); }

  private:
    TextFile& ansi_;
};

using PrepareOutput = void (*)(ReportFile& report, const ReportGuard& guard,
                               const std::vector<OutputPath>& outputs, std::size_t index);
void prepareOutputs(RunState& state, const ReportGuard& guard, PrepareOutput prepare);
void writeOtherOutputs(RunState& state, const ReportInput& input);
void replaceOutputs(RunState& state, Console& console);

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
    loadSiteSettings(io, configPath, state.site);
    const std::string doorListPath = io.files.matchLetterCase(doorListFileName);
    refuseOddInput(io, doorListPath, {segment, 0x0024});
    if (canOpen(io, doorListPath)) loadDoorNames(io, doorListPath, state.doors);

    const std::string logName = io.files.matchLetterCase(callerLogPath(state.config));
    refuseOddInput(io, logName, {segment, 0x0028});
    // A preview and --json write the reports in memory and touch no file;
    // what the run would refuse, they refuse at the same place.
    const bool inMemory = state.mode != Mode::Run;
    const ReportGuard guard{configPath, doorListPath, logName, state.programPath};
    if (inMemory) {
        prepareOutputs(state, guard, checkReport);
        openPreview(state.plainPreview);
        openPreview(state.ansiPreview);
    } else {
        prepareOutputs(state, guard, createReport);
    }
    TextFile& plain = inMemory ? static_cast<TextFile&>(state.plainPreview)
                               : state.find(OutputKind::PlainReport)->file.text;
    TextFile& ansi = inMemory ? static_cast<TextFile&>(state.ansiPreview)
                              : state.find(OutputKind::AnsiReport)->file.text;

    RecordFile logSize(io);
    assignRecords(logSize, logName, 1);
    setOpenMode(io, ReadDenyNone);
    openRecords(logSize);
    io.check({segment, 0x0050});

    console.setForeground(15);
    console.setBackground(0);
    state.logSize = recordCount(logSize);
    io.check({segment, 0x0060});
    // A handle's position stops at 4 GiB - 1; a log that reaches it is
    // measured by its name instead.
    FileInfo info;
    if (state.logSize == UINT32_MAX && io.files.fileInfo(logName.c_str(), info) == 0)
        state.logSize = info.size;
    LineText sizeLine;
    sizeLine.assign("Callers Log Size Is : ");
    sizeLine.append(
        groupThousands(static_cast<std::int64_t>(state.logSize)).view()); // a file size fits
    sizeLine.append(" bytes.");
    console.line(sizeLine.view(), {segment, 0x0070});
    closeRecords(logSize);
    io.check({segment, 0x0080});

    console.line("Now Processing " + callerLogPath(state.config) + "...", {segment, 0x0090});

    AnsiOpening opening(ansi);
    scanCallerLog(io, logName, state.tallies, opening);
    const ReportInput input{state.config, state.tallies, state.doors, state.site.bbsName.view(),
                            clock.today()};
    writeReports({plain, ansi}, input);
    if (!inMemory) writeOtherOutputs(state, input);

    // Closed and put in place in the reverse order of their making: the
    // ANSI report before the plain one, as always, the newer outputs first.
    if (inMemory) {
        closeFile(ansi);
        io.check({segment, 0x00A0});
        closeFile(plain);
        io.check({segment, 0x00B0});
    } else {
        for (auto output = state.outputs.rbegin(); output != state.outputs.rend(); ++output) {
            closeFile(output->file.text);
            io.check({segment, sitesOf(output->setting.kind).close});
        }
    }
    replaceOutputs(state, console);
    if (state.mode == Mode::Preview) {
        showPreview(io, state.ansiPreview, state.terminal);
        io.check({segment, 0x00F0});
    } else if (state.mode == Mode::Json) {
        if (auto e = writeStandardOutput(io.files, countsJson(input, state.logSize))) io.fail(e);
        io.check({segment, 0x00F4});
    }
    console.line("Done.", {segment, 0x00C0});
    return 0;
}

// Every output is made before the log is read (or, in memory, checked as
// it would be made), in the order of the list, each guarded against the
// inputs, the program and every output before it.
void prepareOutputs(RunState& state, const ReportGuard& guard, PrepareOutput prepare) {
    std::vector<OutputPath> paths;
    for (OutputSetting& setting : configuredOutputs(state.config, state.site.afterRecord)) {
        paths.push_back({setting.label, setting.path});
        state.outputs.emplace_back(state.io, std::move(setting));
    }
    std::size_t index = 0;
    for (Output& output : state.outputs) {
        prepare(output.file, guard, paths, index++);
        state.io.check({segment, sitesOf(output.setting.kind).create});
    }
}

// The outputs beyond the two reports are made from what the reports are
// made of, once the reports are written.
void writeOtherOutputs(RunState& state, const ReportInput& input) {
    for (Output& output : state.outputs) {
        const OutputMaking& making = makingOf(output.setting.kind);
        if (!making.content) continue;
        const std::string content = making.content(state.io, input, state.logSize);
        TextFile& file = output.file.text;
        output.buffer.resize(std::size_t{16} * 1024);
        file.bufferRef = output.buffer.data();
        file.bufferSize = static_cast<std::uint16_t>(output.buffer.size());
        writeText(file, content);
        endWrite(file);
        state.io.check({segment, making.sites.write});
    }
}

// The ANSI report once more, in memory, as the page shows it.
std::string ansiReportBytes(Io& io, const ReportInput& input) {
    PreviewReport plain(io), ansi(io);
    openPreview(plain);
    openPreview(ansi);
    writeAnsiOpening(ansi);
    writeReports({plain, ansi}, input);
    closeFile(ansi);
    closeFile(plain);
    return ansi.bytes;
}

// Only a run that went through replaces the old outputs; one that a
// keyboard break has ended keeps them. Once the first output is replaced a
// break no longer ends the run, which would leave outputs of two days.
void replaceOutputs(RunState& state, Console& console) {
    Io& io = state.io;
    console.noticeBreak();
    console.ignoreBreaks();
    for (auto output = state.outputs.rbegin(); output != state.outputs.rend(); ++output) {
        putInPlace(output->file);
        io.check({segment, sitesOf(output->setting.kind).replace});
    }
}

void discardOutputs(RunState& state) {
    for (Output& output : state.outputs)
        discardNew(output.file);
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

constexpr std::string_view knownOptions[] = {"--help", "-h", "--version", "--preview", "--json"};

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
    if (given("--preview")) return Mode::Preview;
    return given("--json") ? Mode::Json : Mode::Run;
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
    std::string text = "Usage: tally [--preview | --json]\n";
    text += R"(Counts what the callers of a BBS did, from its caller log CALLERS.LOG, and
writes the statistics report twice: as plain text and with ANSI colours, in
code page 437 with CR LF line ends, to be shown to callers as bulletins.

tally reads TALLY2.CFG, and DOOR.LST when there is one, from the current
directory: run it in the directory of the site. TALLY2.CFG, which tlinst
writes, names the directory of the caller log, the two report files, the
statistics shown and the BBS name, and where the counts go as JSON and the
ANSI report as a web page, when they go anywhere.

  --preview    make the run as configured, but write only the ANSI report,
               to standard output (on a terminal in its encoding, without
               the bytes meant for the BBS); no report file is touched
  --json       make the run as configured, but write only the counts as JSON
               (the form of docs/counts.schema.json) to standard output; no
               file is touched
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
        discardOutputs(*state);
        writeFailure(platform, io, error);
        platform.console.consoleClose();
        writeRunTimeError(platform.files, error);
        return error.number;
    } catch (const KeyboardBreak& stop) {
        discardOutputs(*state);
        exitCode = stop.exitCode;
    }
    platform.console.consoleClose();
    return exitCode;
}

} // namespace tally
