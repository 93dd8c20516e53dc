// The ANSI report as a web page: one standalone HTML5 document that shows
// what a caller's terminal shows, for the board's web site.
#pragma once

#include <string>
#include <string_view>

namespace tally {

// The page of `ansiReport` (the ANSI report's bytes, as the run writes
// them), titled with the BBS name (code page 437). The text is converted
// from code page 437 to Unicode and escaped; every colour and attribute of
// the report's SGR sequences becomes a class of the page's own style sheet,
// in the 16 colours of a PC's text screen, 80 columns of a monospace font.
// The page has no script and loads nothing, which its Content-Security-
// Policy says. The report's opening line, which holds only its first colour,
// and the control bytes for the BBS at its ends are not shown; any other
// control character is shown as its Unicode picture.
std::string htmlPage(std::string_view ansiReport, std::string_view bbsName);

} // namespace tally
