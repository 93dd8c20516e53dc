// The program's arguments on Windows, as they were typed. The narrow
// arguments that the C runtime makes are the wide ones put in the ANSI code
// page with best-fit substitution ("Ω" becomes "O", "П" becomes "?"), so the
// programs that take text from their arguments read them wide instead.
#pragma once

#include <string>
#include <vector>

namespace tally {

// The arguments after the program's name in the ANSI code page, with no
// character put for another: one that the code page lacks is its default
// character. Each argument's wide form is kept, and codePage437FromSystem
// converts the text of an argument (or of its part after the first '=')
// from that form, so that a character of code page 437 is kept whatever the
// ANSI code page, and one that it lacks is refused by name.
std::vector<std::string> argumentsFromWide(int argc, const wchar_t* const* argv);

} // namespace tally
