/*
 * Sorts one line into the tallies by searching it afresh for each text, so no set of found texts
 * is built and the order of the tests alone decides which keyword wins.
 */
#include "analysis/classify_reference.h"

#include "analysis/classify.h"

namespace tally {

namespace {
bool contains(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}
} // namespace

// The chain stops at its first hit, so the order of the branches is the priority: a line with both
// "LOCAL" and "ANSI" raises localLogOns alone. Searches are case-sensitive and match anywhere in
// the line. The rate test is no part of the chain: "CALLER #" and "bps" in one line raise callers
// and still reach countConnectSpeed.
void classifyLineReference(CallTallies& tallies, std::string_view line) {
    // 1. The keyword chain: the first keyword in the table's order wins.
    if (contains(line, "CALLER #"))
        ++tallies.callers;
    else if (contains(line, "LOCAL"))
        ++tallies.localLogOns;
    else if (contains(line, "Password"))
        ++tallies.passwordFailures;
    else if (contains(line, "Comment"))
        ++tallies.commentsToSysop;
    else if (contains(line, "Executed"))
        countDoorUse(tallies, line);
    else if (contains(line, "Error Correction"))
        ++tallies.errorCorrection;
    else if (contains(line, "Downloaded"))
        ++tallies.filesDownloaded;
    else if (contains(line, "Uploaded"))
        ++tallies.filesUploaded;
    else if (contains(line, "Bulletin"))
        countBulletinRead(tallies, line);
    else if (contains(line, "Message "))
        ++tallies.messagesDeleted;
    else if (contains(line, "ANSI"))
        ++tallies.ansiSelected;
    else if (contains(line, "Requested"))
        ++tallies.chatsRequested;
    else if (contains(line, "Non-Publ"))
        ++tallies.nonPublicMessages;
    else if (contains(line, "NEW USER"))
        ++tallies.newUsers;
    else if (contains(line, "Improper"))
        ++tallies.droppedCarriers;

    // 2. The connect-rate rule, whatever step 1 did.
    if (contains(line, "baud.") || contains(line, "bps")) countConnectSpeed(tallies, line);
}

} // namespace tally
