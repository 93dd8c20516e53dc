// The conversions of text_encoding.h with iconv and the locale of the
// environment (LC_ALL, LC_CTYPE, LANG), which the process's own locale
// setting does not change. iconv takes the locale's encoding to Unicode; the
// last step to code page 437 is the table of code_page_437.h, which needs no
// converter module of the system's (an emulated system may have none).
#include "platform/code_page_437.h"
#include "platform/text_encoding.h"

#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace tally {

namespace {

// The encoding of the environment's locale; ASCII when it names no locale
// that the system has.
std::string environmentEncoding() {
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) return "ANSI_X3.4-1968";
    std::string encoding = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
    return encoding;
}

std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (!hex.empty()) hex += ' ';
        hex += {digits[b >> 4], digits[b & 15]};
    }
    return hex;
}

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open tells a failure by the value (iconv_t)-1.
    bool ok() const {
        return cd_ != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    }

    // One character from `in` into `out`; false at a byte sequence that is
    // not a character, or one cut short.
    bool one(std::string_view& in, char* out, std::size_t room, std::size_t& made) {
        char* from = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char* to = out;
        std::size_t space = room;
        // Stops with E2BIG once the character is made, or at the first
        // sequence that is no character, which may come right after it.
        ::iconv(cd_, &from, &left, &to, &space);
        made = room - space;
        if (made == 0) return false;
        in.remove_prefix(in.size() - left);
        return true;
    }

  private:
    iconv_t cd_;
};

} // namespace

CodePage437Text codePage437FromSystemEncoding(std::string_view text) {
    CodePage437Text result;
    const std::string encoding = environmentEncoding();
    Converter toUnicode("UCS-4BE", encoding.c_str());
    // Outside a UTF-8 locale (cron's empty environment, LANG=C) the text
    // typed is often UTF-8 all the same.
    const std::string hint = encoding == "UTF-8" ? ""
                                                 : "; type the name in a UTF-8 locale, such as "
                                                   "LC_ALL=C.UTF-8 before the command";
    if (!toUnicode.ok()) {
        result.problem =
            "the system cannot convert from " + encoding + ", the locale's encoding" + hint;
        return result;
    }
    while (!text.empty()) {
        std::string_view rest = text;
        unsigned char unit[4];
        std::size_t made = 0;
        if (!toUnicode.one(rest, reinterpret_cast<char*>(unit), sizeof unit, made) || made != 4) {
            result.problem = "the bytes " + hexOf(text.substr(0, 4)) + " are not text in " +
                             encoding + ", the locale's encoding";
            result.problem += hint;
            result.bytes.clear();
            return result;
        }
        const std::string_view typed = text.substr(0, text.size() - rest.size());
        const char32_t c = char32_t{unit[0]} << 24 | char32_t{unit[1]} << 16 |
                           char32_t{unit[2]} << 8 | char32_t{unit[3]};
        const int byte = codePage437Of(c);
        if (byte < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            result.problem = "'" + std::string(typed) + "' (" + code +
                             ") is not in code page 437, the reports' character set";
            result.bytes.clear();
            return result;
        }
        result.bytes += static_cast<char>(byte);
        text = rest;
    }
    return result;
}

std::string systemEncodingFromCodePage437(std::string_view text) {
    const std::string encoding = environmentEncoding();
    Converter fromUnicode(encoding.c_str(), "UCS-4BE");
    std::string shown;
    for (char c : text) {
        const char32_t u = unicodeOfCodePage437(static_cast<unsigned char>(c));
        const char unit[4] = {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
                              static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
        std::string_view in(unit, 4);
        char out[16];
        std::size_t made = 0;
        if (fromUnicode.ok() && fromUnicode.one(in, out, sizeof out, made))
            shown.append(out, made);
        else
            shown += u < 0x80 ? static_cast<char>(u) : '?';
    }
    return shown;
}

std::string systemEncodingName() {
    return environmentEncoding();
}

std::string terminalEncodingFromCodePage437(std::string_view text) {
    return systemEncodingFromCodePage437(text);
}

bool standardOutputShowsUtf8() {
    if (!::isatty(STDOUT_FILENO)) return false;
    const std::string encoding = environmentEncoding();
    return encoding == "UTF-8" || encoding == "utf8";
}

} // namespace tally
