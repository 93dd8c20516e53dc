/*
 * Classifies one log line at a time by plain substring searches and adds the outcome to a
 * CallTallies that the caller owns. classifyLineReference picks at most one keyword branch,
 * handing door and bulletin lines to their own counters, and then tests for a connect rate
 * separately. Nothing is kept between calls except the tallies, so counts build up line by line.
 * tallyDifferences then sets two such results side by side as text.
 */
#include "classify_reference.h"

#include "analysis/classify.h"

#include <sstream>

namespace tally {

namespace {
constexpr auto npos = std::string_view::npos;

bool contains(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}
} // namespace

void countDoorUse(CallTallies& tallies, std::string_view line) {
    addOne(tallies.doorsUsed);
    // The search covers the whole line, so an 'r' ahead of the keyword decides the position. In
    // "Executed Door C" the 'r' is at 12, the letter at 14, and doorHits[2] goes up.
    std::size_t i = line.find('r');
    if (i == npos) return;
    if (i + 2 >= line.size()) return; // the letter would lie beyond the line
    char letter = line[i + 2];
    // Keeps the index below within 0..25; doorsUsed has already gone up, so it can exceed the sum
    // of doorHits.
    if (letter < 'A' || letter > 'Z') return;
    addOne(tallies.doorHits[letter - 'A']);
}

void countBulletinRead(CallTallies& tallies, std::string_view line) {
    addOne(tallies.bulletinsRead);
    std::size_t p = line.find('.');
    if (p == npos) return;
    std::size_t start = p + 2;
    if (start >= line.size()) return; // a full stop in one of the last two positions
    // Starting one past the first character lets a blank at start itself stay in the text: for
    // "No.  12 read" start is 4, the blank found is at 7, and the text is " 12".
    std::size_t blank = line.find(' ', start + 1);
    std::string_view numberText =
        blank == npos ? line.substr(start) : line.substr(start, blank - start);
    std::int32_t number = readNumberText(numberText);
    if (number < 1 || number > 99) return;
    addOne(tallies.bulletinHits[number]);
}

void countConnectSpeed(CallTallies& tallies, std::string_view line) {
    // The order of the tests decides, not the position in the line: one holding both "9600" and
    // "2400" raises only connects2400.
    if (line.find("2400") != npos)
        addOne(tallies.connects2400);
    else if (line.find("1200") != npos)
        addOne(tallies.connects1200);
    else if (line.find("9600") != npos)
        addOne(tallies.connects9600);
    else if (line.find("14400") != npos)
        addOne(tallies.connects14400);
    else if (line.find("19200") != npos)
        addOne(tallies.connects19200);
    else if (line.find("38400") != npos)
        addOne(tallies.connects38400);
    else if (line.find("16800") != npos)
        addOne(tallies.connects16800);
}

// One line can raise two counters: "CALLER #1 at 2400 baud." adds to callers in step 1 and to
// connects2400 in step 2.
void classifyLineReference(CallTallies& tallies, std::string_view line) {
    // 1. The keyword chain: the first keyword in the table's order wins.
    if (contains(line, "CALLER #"))
        addOne(tallies.callers);
    else if (contains(line, "LOCAL"))
        addOne(tallies.localLogOns);
    else if (contains(line, "Password"))
        addOne(tallies.passwordFailures);
    else if (contains(line, "Comment"))
        addOne(tallies.commentsToSysop);
    else if (contains(line, "Executed"))
        countDoorUse(tallies, line);
    else if (contains(line, "Error Correction"))
        addOne(tallies.errorCorrection);
    else if (contains(line, "Downloaded"))
        addOne(tallies.filesDownloaded);
    else if (contains(line, "Uploaded"))
        addOne(tallies.filesUploaded);
    else if (contains(line, "Bulletin"))
        countBulletinRead(tallies, line);
    else if (contains(line, "Message "))
        addOne(tallies.messagesDeleted);
    else if (contains(line, "ANSI"))
        addOne(tallies.ansiSelected);
    else if (contains(line, "Requested"))
        addOne(tallies.chatsRequested);
    else if (contains(line, "Non-Publ"))
        addOne(tallies.nonPublicMessages);
    else if (contains(line, "NEW USER"))
        addOne(tallies.newUsers);
    else if (contains(line, "Improper"))
        addOne(tallies.droppedCarriers);

    // 2. The connect-rate rule, whatever step 1 did.
    if (contains(line, "baud.") || contains(line, "bps")) countConnectSpeed(tallies, line);
}

std::string tallyDifferences(const CallTallies& a, const CallTallies& b) {
    std::ostringstream out;
    // Each entry pairs a name with a pointer to member, so a new plain counter is compared only
    // once counterList has it.
    for (const NamedCounter& c : counterList)
        if (a.*c.member != b.*c.member)
            out << c.name << ": " << a.*c.member << " vs " << b.*c.member << "\n";
    if (a.firstLogDate.view() != b.firstLogDate.view())
        out << "firstLogDate: '" << a.firstLogDate.view() << "' vs '" << b.firstLogDate.view()
            << "'\n";
    // Starts at 0, which countBulletinRead never credits, so a stray hit there from another
    // classifier still shows.
    for (int n = 0; n < 100; ++n)
        if (a.bulletinHits[n] != b.bulletinHits[n])
            out << "bulletinHits[" << n << "]: " << a.bulletinHits[n] << " vs " << b.bulletinHits[n]
                << "\n";
    for (int i = 0; i < 26; ++i)
        if (a.doorHits[i] != b.doorHits[i])
            out << "doorHits['" << char('A' + i) << "']: " << a.doorHits[i] << " vs "
                << b.doorHits[i] << "\n";
    if (a.mostUsedDoor != b.mostUsedDoor)
        out << "mostUsedDoor: " << int(a.mostUsedDoor) << " vs " << int(b.mostUsedDoor) << "\n";
    return out.str();
}

} // namespace tally
