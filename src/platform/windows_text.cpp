// The conversions of text_encoding.h with the system's own converters: the
// arguments arrive in the ANSI code page, and Windows has code page 437.
#include "platform/code_page_437.h"
#include "platform/text_encoding.h"
#include "platform/windows_arguments.h"

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace tally {

namespace {

constexpr UINT reportCodePage = 437;

// Converts in two calls: the first, without a buffer, returns the number of UTF-16 units, and the
// second fills a string of that size. An empty result means either empty input or a failed
// conversion. With MB_ERR_INVALID_CHARS a malformed byte sequence makes it fail.
std::wstring wideOf(UINT codePage, std::string_view text, DWORD flags) {
    // The converter reports a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    int n = ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), n);
    return wide;
}

// The characters in the code page; `lacking` tells whether one had to be
// replaced.
std::string narrowOf(UINT codePage, std::wstring_view wide, bool& lacking) {
    lacking = false;
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    // CP_UTF8 takes neither the default character nor its flag.
    const bool utf8 = codePage == CP_UTF8;
    // Without WC_NO_BEST_FIT_CHARS the system may put a look-alike in place of a lacking character
    // and leave usedDefault unset, so the loss would go unnoticed.
    int n = ::WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                  nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
    if (n <= 0) {
        lacking = true;
        return {};
    }
    std::string narrow(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), size,
                          narrow.data(), n, nullptr, utf8 ? nullptr : &usedDefault);
    lacking = usedDefault != FALSE;
    return narrow;
}

struct Argument {
    std::string narrow;
    std::wstring wide;
    bool lacking; // the ANSI code page lacks some of its characters
};

// Filled by argumentsFromWide and searched by typedAs. Until the former has run, each search comes
// back empty and no text counts as lacking characters.
std::vector<Argument>& keptArguments() {
    static std::vector<Argument> kept;
    return kept;
}

// The argument whose narrow form is `text`, or whose part after its first
// '=' is, as typed; the last such argument, as a later option counts.
struct Typed {
    std::wstring wide;
    bool lacking = false;
};
// A whole argument wins over a part after '=', wherever the two stand, because the second loop
// runs only if the first found nothing. Without a match the result is empty and not lacking.
Typed typedAs(std::string_view text) {
    const std::vector<Argument>& kept = keptArguments();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it->narrow == text) return {it->wide, it->lacking};
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const auto equals = it->narrow.find('=');
        // Only the first '=' splits: --name=a=b matches the text a=b, but not b.
        if (equals == std::string::npos || std::string_view(it->narrow).substr(equals + 1) != text)
            continue;
        // '=' is one byte in the ANSI code page and one unit in UTF-16, and
        // no character that the code page lacks becomes one.
        return {it->wide.substr(it->wide.find(L'=') + 1), it->lacking};
    }
    return {};
}

} // namespace

// Starts at 1 to leave out the program's name. The returned strings may hold replacement
// characters; the wide form kept beside each one lets the later functions recover what was typed.
std::vector<std::string> argumentsFromWide(int argc, const wchar_t* const* argv) {
    std::vector<std::string> args;
    std::vector<Argument>& kept = keptArguments();
    for (int i = 1; i < argc; ++i) {
        bool lacking = false;
        std::string narrow = narrowOf(::GetACP(), argv[i], lacking);
        // This copies narrow, so it has to come before the move below.
        kept.push_back({narrow, argv[i], lacking});
        args.push_back(std::move(narrow));
    }
    return args;
}

bool typedBeyondTheSystemEncoding(std::string_view text) {
    return typedAs(text).lacking;
}

// Names the first character that the ANSI code page lacks, or returns an empty string if there is
// none to name.
std::string unnamedInTheSystemEncoding(std::string_view text) {
    const Typed typed = typedAs(text);
    if (!typed.lacking) return {};
    const UINT system = ::GetACP();
    for (std::size_t i = 0; i < typed.wide.size(); ++i) {
        // A surrogate pair has to be converted as one piece, since neither half is a character by
        // itself.
        std::size_t units =
            (typed.wide[i] >= 0xD800 && typed.wide[i] < 0xDC00 && i + 1 < typed.wide.size()) ? 2
                                                                                             : 1;
        bool lacking = false;
        narrowOf(system, std::wstring_view(typed.wide.data() + i, units), lacking);
        if (lacking) {
            // For the pair D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, printed
            // as U+1F600.
            unsigned point = typed.wide[i];
            if (units == 2)
                point = 0x10000 + ((point - 0xD800) << 10) + (typed.wide[i + 1] - 0xDC00u);
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", point);
            return std::string(code) + " is not in code page " + std::to_string(system) +
                   ", the system's encoding of file names";
        }
        i += units - 1;
    }
    // The flag covers the whole argument, so this is reached when the lacking character stands
    // before the '=' and the text is the part after it.
    return {};
}

CodePage437Text codePage437FromSystemEncoding(std::string_view text) {
    CodePage437Text result;
    const UINT system = ::GetACP();
    const Typed typed = typedAs(text);
    // Where characters were lost, the narrow text holds their replacements, so the kept wide form
    // is converted instead. Other text is decoded strictly, and malformed bytes lead to the
    // problem below.
    std::wstring wide = typed.lacking ? typed.wide : wideOf(system, text, MB_ERR_INVALID_CHARS);
    if (wide.empty()) {
        result.problem = "the text is not valid in code page " + std::to_string(system) +
                         ", the system's encoding";
        return result;
    }
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // A character beyond the first 65536 takes two units.
        std::size_t units = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) ? 2 : 1;
        std::wstring_view character(wide.data() + i, units);
        bool lacking = false;
        std::string byte = narrowOf(reportCodePage, character, lacking);
        // Each character has to become exactly one byte; an empty result from a failed conversion
        // is refused here too.
        if (lacking || byte.size() != 1) {
            bool ignored = false;
            char code[16];
            unsigned point = character[0];
            if (units == 2) point = 0x10000 + ((point - 0xD800) << 10) + (character[1] - 0xDC00u);
            std::snprintf(code, sizeof code, "U+%04X", point);
            // The character itself may come out as a replacement in the system's code page, which
            // is why its code point is given as well.
            result.problem = "'" + narrowOf(system, character, ignored) + "' (" + code +
                             ") is not in code page 437, the reports' character set";
            // Drops the bytes converted so far, so that a problem never comes with partial text.
            result.bytes.clear();
            return result;
        }
        result.bytes += byte;
        i += units - 1;
    }
    return result;
}

std::string systemEncodingFromCodePage437(std::string_view text) {
    bool lacking = false;
    // The flag is not looked at: a character that the ANSI code page lacks shows as its
    // replacement and the rest stays readable.
    std::string shown = narrowOf(::GetACP(), wideOf(reportCodePage, text, 0), lacking);
    return shown.empty() ? std::string(text.size(), '?') : shown;
}

std::string systemEncodingName() {
    return "CP" + std::to_string(::GetACP());
}

std::string terminalEncodingFromCodePage437(std::string_view text) {
    const UINT console = ::GetConsoleOutputCP();
    // GetConsoleOutputCP returns 0 when it fails, for instance without a console; the bytes then
    // pass through unchanged, as they do on a console that already uses code page 437.
    if (console == reportCodePage || console == 0) return std::string(text);
    bool lacking = false;
    std::string shown = narrowOf(console, wideOf(reportCodePage, text, 0), lacking);
    // All or nothing: one lacking character turns the whole text into question marks, one for each
    // byte, so its width stays the same.
    return shown.empty() || lacking ? std::string(text.size(), '?') : shown;
}

bool standardOutputShowsUtf8() {
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, so redirected output gives false whatever the
    // console's code page is. The mode itself is not used.
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
           ::GetConsoleOutputCP() == CP_UTF8;
}

} // namespace tally
