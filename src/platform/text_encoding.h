// Text between the system's own encoding and code page 437, the reports'
// character set. The system's encoding is the one a program's arguments
// arrive in: the locale's on POSIX, the ANSI code page on Windows.
#pragma once

#include "platform/code_page_437.h"

#include <string>
#include <string_view>

namespace tally {

struct CodePage437Text {
    std::string bytes;   // the text in code page 437, when it converted
    std::string problem; // otherwise why not, naming the character
};

// Each system's converters, for text that is not all ASCII.
CodePage437Text codePage437FromSystemEncoding(std::string_view text);
std::string systemEncodingFromCodePage437(std::string_view text);

#ifdef _WIN32
// True when the text is an argument (or its part after the first '=') that
// held characters the ANSI code page lacks (see windows_arguments.h).
bool typedBeyondTheSystemEncoding(std::string_view text);
// For such an argument, why it cannot name a file: the programs open files
// by names in the ANSI code page. Empty for any other text.
std::string unnamedInTheSystemEncoding(std::string_view text);
#else
inline bool typedBeyondTheSystemEncoding(std::string_view) {
    return false;
}
inline std::string unnamedInTheSystemEncoding(std::string_view) {
    return {};
}
#endif

// Text in the system's encoding into code page 437. ASCII passes unchanged,
// with no converter asked, unless it stands for more than was typed.
inline CodePage437Text codePage437FromSystem(std::string_view text) {
    if (isAscii(text) && !typedBeyondTheSystemEncoding(text)) return {std::string(text), {}};
    return codePage437FromSystemEncoding(text);
}

// Code page 437 text in the system's encoding, for showing it; a character
// that the system's encoding lacks becomes '?'.
inline std::string systemFromCodePage437(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    return systemEncodingFromCodePage437(text);
}

// The name of the system's encoding, as the system knows it ("UTF-8",
// "ANSI_X3.4-1968", "CP1252").
std::string systemEncodingName();

// Code page 437 text in the encoding of the terminal on standard output (the
// locale's on POSIX, the console's output code page on Windows), for showing
// it there; a character that encoding lacks becomes '?'.
std::string terminalEncodingFromCodePage437(std::string_view text);

// True when standard output is a terminal that shows UTF-8.
bool standardOutputShowsUtf8();

} // namespace tally
