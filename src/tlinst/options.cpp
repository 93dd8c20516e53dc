/*
 * Turns the command line into a Plan and later carries the plan's record changes into a
 * ReportConfig. parseArguments looks up each option by its exact name and hands the value to a
 * reader, which returns an error text, empty when all is well; the first error ends the parsing.
 * Accepted changes to the record queue up in the order typed, and applyChanges replays them,
 * trusting the length checks made here. The BBS name and the paths of further outputs have plan
 * fields of their own and are not touched by applyChanges.
 */
#include "tlinst/options.h"

#include "platform/text_encoding.h"
#include "settings/bbs_name.h"
#include "settings/outputs.h"
#include "settings/statistic_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace tally {

namespace {

// The cases that parseArguments switches on. Two spellings may share a kind, as --help and -h do,
// and OutputPath stands for every tagged output at once.
enum class OptionKind : std::uint8_t {
    Help,
    Version,
    File,
    LogDirectory,
    AnsiReport,
    PlainReport,
    Show,
    Hide,
    Print,
    BbsName,
    OutputPath,
    BreakLinks,
};

// takesValue works both ways: an option with it must get a value, after '=' or as the next
// argument, and one without it is refused as soon as a '=' follows, so even "--print=" is an
// error.
struct KnownOption {
    std::string_view name;
    OptionKind kind;
    bool takesValue;
};

// Names match whole, so "--ansi" is unknown rather than short for --ansi-report. This table is
// searched before the tagged outputs, so an output key equal to one of these names could not be
// reached.
constexpr KnownOption knownOptions[] = {
    {"--help", OptionKind::Help, false},
    {"-h", OptionKind::Help, false},
    {"--version", OptionKind::Version, false},
    {"--file", OptionKind::File, true},
    {"--log-dir", OptionKind::LogDirectory, true},
    {"--ansi-report", OptionKind::AnsiReport, true},
    {"--plain-report", OptionKind::PlainReport, true},
    {"--show", OptionKind::Show, true},
    {"--hide", OptionKind::Hide, true},
    {"--print", OptionKind::Print, false},
    {"--bbs-name", OptionKind::BbsName, true},
    {"--break-links", OptionKind::BreakLinks, false},
};

// The option of an output that an entry after the record names: --key.
constexpr KnownOption outputPathOption = {"", OptionKind::OutputPath, true};

// The size test comes first and guarantees at least two characters, which substr(2) needs in order
// not to throw. A key of five letters matches only a name of seven.
const TaggedOutput* findTaggedOutput(std::string_view name) {
    for (const TaggedOutput& output : taggedOutputs) {
        if (name.size() == output.key.size() + 2 && name.substr(0, 2) == "--" &&
            name.substr(2) == output.key)
            return &output;
    }
    // Null is an ordinary answer here: findOption turns it into an unknown option.
    return nullptr;
}

// All tagged outputs share one KnownOption, so the result does not tell which output was meant;
// readOutputPath finds that again from the name.
const KnownOption* findOption(std::string_view name) {
    for (const auto& option : knownOptions) {
        if (option.name == name) return &option;
    }
    return findTaggedOutput(name) ? &outputPathOption : nullptr;
}

// Both separators count on every system, so a directory typed as "C:\BBS\" gets no second one. An
// empty path has none, and the test for it must stay in front of back().
bool endsInSeparator(std::string_view path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// "all" is no entry of the table but a word that readStatistics handles itself, so it is added by
// hand at the end.
std::string validNames() {
    std::string names;
    for (const auto& entry : statisticNames) {
        names += entry.name;
        names += ", ";
    }
    return names + "all";
}

// Reads a comma-separated list of names into `statistics`; gives the error.
std::string readStatistics(std::string_view option, std::string_view list,
                           std::vector<Statistic>& statistics) {
    std::size_t start = 0;
    while (true) {
        std::size_t comma = list.find(',', start);
        // Without a further comma the count is npos - start, still at least as long as the rest,
        // so substr takes everything to the end. For "a,b" the passes start at 0 and 2.
        std::string_view name = list.substr(start, comma - start);
        if (name == "all") {
            for (const auto& entry : statisticNames)
                statistics.push_back(entry.statistic);
        } else if (auto s = findStatistic(name)) {
            statistics.push_back(*s);
        } else {
            // Names before the bad one are already in `statistics` by now. That does no harm,
            // because the error ends the parsing and runTlinst applies no plan that came with an
            // error.
            return std::string(option) + ": unknown statistic '" + std::string(name) +
                   "'; the names are: " + validNames();
        }
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
}

// No Windows file name holds a '"'; one comes from a quoted path ending in a
// backslash, which the C runtime reads as an escaped quote.
std::string quoteError(std::string_view option, std::string_view value) {
    return std::string(option) + ": '" + std::string(value) +
           R"(' holds a '"', which no file name can; a path ending in a backslash takes no )"
           R"(quotes around it: write C:\BBS\, or "C:\My BBS\\" when it has spaces)";
}

// On Windows a ':' after the drive letter names a stream of a file, not a
// file: "CALLERS.LOG:x" is hidden inside the log. tally refuses such a path.
// A "\\?\" or "\\.\" in front is no part of the name, as for tally.
std::string streamError(std::string_view option, std::string_view given) {
    std::string_view value = given;
    // Only the copy used for the test loses the four characters; the message still quotes the path
    // as typed. "\\?\C:\BBS\A.LOG" is tested as "C:\BBS\A.LOG".
    if (value.rfind(R"(\\?\)", 0) == 0 || value.rfind(R"(\\.\)", 0) == 0) value.remove_prefix(4);
    auto colon = value.find(':');
    // Passes a path with no ':' or with a single one right after a letter. "C:A.LOG" passes;
    // "C:A.LOG:x" fails on the second colon, "1:x" because '1' is no letter. The cast is needed
    // because isalpha is undefined for negative values, which a char above 127 may have.
    bool driveOnly = colon == std::string_view::npos ||
                     (colon == 1 && std::isalpha(static_cast<unsigned char>(value[0])) &&
                      value.find(':', 2) == std::string_view::npos);
    if (driveOnly) return {};
    return std::string(option) + ": '" + std::string(given) +
           "' holds a ':' after the drive letter, which on Windows names a part of another "
           "file, not a file of its own";
}

// A name with a character that the system's encoding of file names lacks
// (on Windows) would open another file than the one typed.
std::string lostCharacterError(std::string_view option, std::string_view value) {
    std::string lost = unnamedInTheSystemEncoding(value);
    if (lost.empty()) return lost;
    return std::string(option) + ": '" + std::string(value) + "': " + lost;
}

// A path of an output that an entry after the record holds, with the rules
// of the record's paths; "" removes the entry, and the output with it.
std::string readOutputPath(std::string_view option, std::string value,
                           std::vector<OutputPathChange>& paths) {
    if (value.find('"') != std::string::npos) return quoteError(option, value);
    if (auto error = lostCharacterError(option, value); !error.empty()) return error;
    if (auto error = streamError(option, value); !error.empty()) return error;
    // The limit is inclusive: a value of exactly configTextCapacity bytes is taken, and one byte
    // more is refused rather than cut.
    if (value.size() > configTextCapacity) {
        return std::string(option) + ": '" + value + "' is " + std::to_string(value.size()) +
               " bytes long; at most " + std::to_string(configTextCapacity) +
               " fit in the configuration";
    }
    // findTaggedOutput cannot give null here, since findOption yields the kind OutputPath only for
    // a name that it knows. A repeated option adds a second entry, and the later one is applied
    // last.
    paths.push_back({findTaggedOutput(option)->tag, std::move(value)});
    return {};
}

// Reads a text of the record itself. The value is queued only after every check, because setText
// copies it without testing its length again.
std::string readText(std::string_view option, std::string value, ConfigField field,
                     std::vector<Change>& changes) {
    if (value.find('"') != std::string::npos) return quoteError(option, value);
    if (auto error = lostCharacterError(option, value); !error.empty()) return error;
    if (auto error = streamError(option, value); !error.empty()) return error;
    // Remembered for the error message, which would otherwise give a length one greater than what
    // was typed.
    bool slashAdded = false;
    // tally puts the directory directly in front of CALLERS.LOG.
    if (field == ConfigField::LogDirectory && !value.empty() && !endsInSeparator(value)) {
        // Added before the length is tested, since the '/' takes a byte of the field too: at a
        // capacity of 60, a directory of 60 bytes without a separator becomes 61 and is refused.
        // An empty directory stays empty, as it means the place where tally runs.
        value += '/';
        slashAdded = true;
    }
    if (value.size() > configTextCapacity) {
        return std::string(option) + ": '" + value + "' is " + std::to_string(value.size()) +
               " bytes long" + (slashAdded ? " with the '/' added" : "") + "; at most " +
               std::to_string(configTextCapacity) + " fit in the configuration";
    }
    changes.push_back(TextChange{field, std::move(value)});
    return {};
}

// The name as the report holds it: in code page 437, at most 60 bytes.
std::string readBbsName(std::string_view option, const std::string& value,
                        std::optional<std::string>& name) {
    // The conversion comes first so that the length below counts bytes of code page 437, one for
    // each character. A letter that takes two bytes in UTF-8 counts once.
    CodePage437Text converted = codePage437FromSystem(value);
    if (!converted.problem.empty())
        return std::string(option) + ": '" + value + "': " + converted.problem;
    if (auto control = controlCharacterIn(converted.bytes)) {
        char code[8];
        // Two digits with a leading zero, so a bell character shows as 07.
        std::snprintf(code, sizeof code, "%02X", unsigned(*control));
        return std::string(option) + ": the name holds the control character " + code +
               " (hex), which would go raw into the reports and onto the callers' terminals; "
               "a name takes printable characters only";
    }
    if (converted.bytes.size() > configTextCapacity) {
        return std::string(option) + ": '" + value + "' is " +
               std::to_string(converted.bytes.size()) + " characters long; at most " +
               std::to_string(configTextCapacity) + " fit in the report header";
    }
    // An empty name is stored as well. The optional then holds "", which removes the name, while
    // an unset one leaves the stored name alone.
    name = std::move(converted.bytes);
    return {};
}

// The value must fit into text.text; readText has seen to that for each TextChange it queues.
void setText(ConfigText& text, std::string_view value) {
    text.length = static_cast<std::uint8_t>(value.size());
    // Clearing the whole field first keeps the old tail out of the file: "XY" over "ABCDE" leaves
    // "XY" and zeros, not "XYCDE".
    std::memset(text.text, 0, sizeof text.text);
    std::memcpy(text.text, value.data(), value.size());
}

// Gives a reference into `config`, so that setText writes straight into the record's field. The
// last case leaves the switch so that the function returns on every path.
ConfigText& textOf(ReportConfig& config, ConfigField field) {
    switch (field) {
    case ConfigField::LogDirectory:
        return config.logDirectory;
    case ConfigField::AnsiReportPath:
        return config.ansiReportPath;
    case ConfigField::PlainReportPath:
        break;
    }
    return config.plainReportPath;
}

} // namespace

// Goes from left to right and stops at the first error, or at --help or --version. So "--help
// --bogus" shows the help, while "--bogus --help" is an error. With an error the plan may be half
// filled and must not be used.
ParsedArguments parseArguments(const std::vector<std::string>& args) {
    ParsedArguments result;
    Plan& plan = result.plan;
    bool fileGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument end up here too; tlinst takes no arguments other than
        // options and their values.
        if (arg.size() < 2 || arg[0] != '-') {
            result.error = "unexpected argument '" + arg + "'";
            return result;
        }
        // Only the first '=' divides, so "--log-dir=a=b" gives the value "a=b". Without one,
        // substr runs to the end and the name is the whole argument.
        auto equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        const KnownOption* option = findOption(name);
        if (!option) {
            result.error = "unknown option '" + name + "'";
            return result;
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!option->takesValue) {
                result.error = name + " takes no value";
                return result;
            }
            value = arg.substr(equals + 1);
        } else if (option->takesValue) {
            // A following option is taken for a forgotten value, not as one.
            if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) {
                // Only a leading "--" marks a forgotten value. In "--log-dir -h" the "-h" is taken
                // as the directory.
                result.error = name + " needs a value";
                if (i + 1 < args.size())
                    result.error += " (write " + name + "=VALUE for one beginning with --)";
                return result;
            }
            // Moves the loop past the value, which would otherwise be read as the next option.
            value = args[++i];
        }

        // Each case below leaves its error here, and one test after the switch handles them all.
        std::string error;
        switch (option->kind) {
        case OptionKind::Help:
            plan.help = true;
            return result;
        case OptionKind::Version:
            plan.version = true;
            return result;
        case OptionKind::Print:
            plan.print = true;
            break;
        case OptionKind::BbsName:
            error = readBbsName(name, value, plan.bbsName);
            break;
        case OptionKind::OutputPath:
            error = readOutputPath(name, value, plan.outputPaths);
            break;
        case OptionKind::BreakLinks:
            plan.breakLinks = true;
            break;
        case OptionKind::File:
            // A second --file is refused rather than overriding the first, unlike the other
            // options, which may be repeated.
            if (fileGiven)
                error = "--file is given more than once";
            else if (value.empty())
                error = "--file needs a file name";
            else if (value.find('"') != std::string::npos)
                error = quoteError(name, value);
            else {
                // No length limit applies: this path is opened, not stored in the record.
                error = lostCharacterError(name, value);
                if (error.empty()) error = streamError(name, value);
            }
            fileGiven = true;
            plan.file = value;
            break;
        case OptionKind::LogDirectory:
            error = readText(name, value, ConfigField::LogDirectory, plan.changes);
            break;
        case OptionKind::AnsiReport:
            error = readText(name, value, ConfigField::AnsiReportPath, plan.changes);
            break;
        case OptionKind::PlainReport:
            error = readText(name, value, ConfigField::PlainReportPath, plan.changes);
            break;
        case OptionKind::Show:
        case OptionKind::Hide: {
            // One change holds the whole list with a single state. "--hide all --show X" makes two
            // changes, which leave only X switched on.
            SwitchChange change{{}, option->kind == OptionKind::Show};
            error = readStatistics(name, value, change.statistics);
            plan.changes.push_back(std::move(change));
            break;
        }
        }
        if (!error.empty()) {
            result.error = std::move(error);
            return result;
        }
    }
    return result;
}

// Changes are applied strictly in list order, since a later one may overwrite part of an earlier
// one.
void applyChanges(const std::vector<Change>& changes, ReportConfig& config) {
    for (const auto& change : changes) {
        if (auto text = std::get_if<TextChange>(&change)) {
            setText(textOf(config, text->field), text->value);
        } else {
            // The variant has just two alternatives and the text is ruled out above, so std::get
            // cannot throw.
            const auto& switches = std::get<SwitchChange>(change);
            for (Statistic s : switches.statistics) {
                // The enumerator's value is the index of its switch, so the order of Statistic is
                // part of the file's layout.
                config.switches[static_cast<std::size_t>(s)] = switches.on ? 1 : 0;
            }
        }
    }
}

std::string helpText() {
    std::string text = R"(Usage: tlinst [--file PATH]
       tlinst [--file PATH] [--break-links] OPTION...
Writes, updates and shows TALLY2.CFG, the configuration of tally, with the
BBS name of the report header.
Without options, shows the settings of the file. With options, creates the
file or changes the settings that the options name, in the order given.

  --file PATH           the configuration file (default ./TALLY2.CFG)
  --log-dir DIR         the directory of CALLERS.LOG ("" = where tally runs);
                        a '/' is added when DIR does not end in '/' or '\'
  --ansi-report PATH    where the ANSI report goes ("" = standard output)
  --plain-report PATH   where the plain report goes ("" = standard output)
  --show NAME[,NAME...] show these statistics; "all" shows every one
  --hide NAME[,NAME...] hide these statistics; "all" hides every one
  --print               print the settings (after any change) as key=value lines
  --bbs-name NAME       the BBS name of the report header, at most 60
                        characters of code page 437 ("" = no name); over 42
                        make the header wider than 80 columns
@OUTPUTS@  --break-links         replace a file that has other hard links, which then
                        keep the old contents (refused otherwise)
  -h, --help            show this help
  --version             show the version and the licence

The file keeps its permissions, owner and group; a symbolic link is followed
and stays. A directory, a device, a pipe or a file over 64 KiB is refused.
Texts hold at most 60 bytes. Statistics, in report order:
)";
    // Built from the table that findTaggedOutput searches, so each output option accepted is also
    // listed.
    std::string outputs;
    for (const TaggedOutput& output : taggedOutputs) {
        std::string option = "  --" + std::string(output.key) + " PATH";
        // Pads to column 24, where the descriptions above begin. The extra 1 keeps a space after a
        // longer option: 30 characters grow to 31 instead of being cut to 24.
        option.resize(std::max<std::size_t>(option.size() + 1, 24), ' ');
        outputs += option + std::string(output.help) + " (\"\" = nowhere)\n";
    }
    // 9 is the length of the placeholder, which must stay in the text: replace throws when find
    // comes back with npos. Each inserted line ends in a newline, so --break-links still starts
    // its own line.
    text.replace(text.find("@OUTPUTS@"), 9, outputs);
    for (const auto& entry : statisticNames) {
        std::string name(entry.name);
        // 22 and the two spaces of indent make the same column 24. The max keeps resize from
        // cutting a longer name.
        name.resize(std::max<std::size_t>(name.size(), 22), ' ');
        text += "  " + name + std::string(entry.shows) + "\n";
    }
    text += R"(
Exit status: 0 done, 1 no configuration file or a file failure, 2 bad
arguments or settings that tally would refuse (nothing is written).
)";
    return text;
}

} // namespace tally
