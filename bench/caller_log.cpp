/*
 * Builds an imitation bulletin-board caller log by drawing names, speeds, actions and durations
 * from one random generator. The constructor sets up the clock, the counters and a weighted pool
 * of callers. After that, each appendNext adds an opening note, a maintenance note or one call.
 * Event text goes through event(), which puts the clock's time in front and then moves the clock
 * on, and through line(), which adds the line end and, in a noisy log, the damage. The generator,
 * clock and message counter are shared by all steps, so an extra or missing draw alters what
 * follows it. makeCallerLog repeats this until the wanted size is reached and then trims the end.
 */
#include "caller_log.h"

#include <array>

namespace tally::bench {

namespace {

// Names are kept in capitals because toMixedCase only lowers letters and never raises them. pick
// draws by array length, so a new entry also changes which names a given number yields.
const char* const firstNames[] = {
    "JOHN",  "MIKE",  "DAVE",  "STEVE", "BOB",   "JIM",   "TOM",   "PAUL",  "MARK",  "GARY",
    "KEVIN", "BRIAN", "CHRIS", "RICK",  "DAN",   "ED",    "FRANK", "LARRY", "SCOTT", "JEFF",
    "KAREN", "LISA",  "MARY",  "SUSAN", "LINDA", "DONNA", "AMY",   "BETH",  "CAROL", "JUDY",
    "TONY",  "BILL",  "RON",   "ALAN",  "PETE",  "WALT",  "HANK",  "GREG",  "ERIC",  "DOUG",
};

const char* const lastNames[] = {
    "SMITH",    "JOHNSON",  "MILLER", "DAVIS",  "WILSON",  "MOORE",    "TAYLOR",  "ANDERSON",
    "THOMAS",   "JACKSON",  "WHITE",  "HARRIS", "MARTIN",  "GARCIA",   "CLARK",   "LEWIS",
    "WALKER",   "HALL",     "ALLEN",  "YOUNG",  "KING",    "WRIGHT",   "HILL",    "SCOTT",
    "GREEN",    "ADAMS",    "BAKER",  "NELSON", "CARTER",  "MITCHELL", "ROBERTS", "TURNER",
    "PHILLIPS", "CAMPBELL", "PARKER", "EVANS",  "EDWARDS", "COLLINS",  "STEWART", "MORRIS",
};

const char* const handles[] = {
    "DARK KNIGHT", "THE WIZARD", "CAPTAIN ZOOM", "NIGHT OWL",   "SPACE COWBOY",
    "BIT BANDIT",  "MODEM MAN",  "THE PHANTOM",  "IRON MAIDEN", "BYTE RIDER",
};

const char* const cities[] = {
    "SPRINGFIELD, IL", "RIVERTON, WY",   "FAIRVIEW, OR",   "GREENVILLE, SC", "MADISON, WI",
    "CLINTON, IA",     "SALEM, MA",      "FRANKLIN, TN",   "GEORGETOWN, TX", "ARLINGTON, VA",
    "ASHLAND, KY",     "BURLINGTON, VT", "DOVER, DE",      "HUDSON, NY",     "MILTON, PA",
    "OXFORD, MS",      "TROY, MI",       "WINCHESTER, VA", "LEBANON, NH",    "AUBURN, AL",
};

const char* const conferences[] = {
    "Main Board", "Programming", "Games", "Ham Radio", "Trading Post", "Sysops", "Politics",
};

const char* const fileStems[] = {
    "QWKRDR",  "ZMODEM", "DOOMFAQ", "VGAUTIL", "TETRIS", "PKUNZ",   "SCANV",   "FONTED",  "NEWS",
    "ANSIART", "COMMS",  "CHESSDB", "TAXES",   "MODEMS", "BBSLIST", "STARMAP", "GIFVIEW",
};

const char* const fileTypes[] = {".ZIP", ".ARJ", ".LZH", ".EXE", ".TXT", ".GIF"};

const char* const protocols[] = {"Zmodem", "Ymodem", "Xmodem", "Kermit", "Ymodem-G"};

const char* const chatWords[] = {
    "hi",      "sysop",  "are",   "you",    "there", "the",   "new",        "door",
    "game",    "is",     "great", "but",    "my",    "modem", "keeps",      "dropping",
    "carrier", "at",     "night", "can",    "I",     "get",   "more",       "time",
    "please",  "thanks", "for",   "fixing", "file",  "area",  "Downloaded", "a",
    "virus",   "scan",   "of",    "it",     "ok",    "bye",
};

// The length is deduced from an array reference, so a plain pointer fails to compile instead of
// giving a wrong count.
template <typename T, std::size_t N> constexpr std::uint32_t countOf(const T (&)[N]) {
    return static_cast<std::uint32_t>(N);
}

template <typename T, std::size_t N> const T& pick(Random& random, const T (&items)[N]) {
    return items[random.below(countOf(items))];
}

std::string number(long long value) {
    return std::to_string(value);
}

// Keeps just the last two digits, padded with a zero: 7 gives "07" and 105 gives "05". The value
// must not be negative, or the characters would not be digits.
std::string twoDigits(int value) {
    char text[3] = {char('0' + value / 10 % 10), char('0' + value % 10), 0};
    return text;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month counts from 1, hence the subtraction for the table index; 0 or 13 would read outside
// the table.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Only a space starts a new word, so "JOHN SMITH" becomes "John Smith". Characters other than
// capital letters pass through unchanged.
std::string toMixedCase(const std::string& name) {
    std::string mixed = name;
    bool wordStart = true;
    for (char& c : mixed) {
        if (c >= 'A' && c <= 'Z' && !wordStart) c = char(c - 'A' + 'a');
        wordStart = c == ' ';
    }
    return mixed;
}

} // namespace

// Expects minutes of zero or more. The loop carries as many days as needed, and each carry may
// roll the month and the year: 23:59 on 12-31-93 plus 2 minutes becomes 00:01 on 01-01-94. The
// elapsed count never wraps, which lets call lengths be measured across midnight.
void LogClock::advance(int minutes) {
    elapsed += minutes;
    minute += minutes;
    while (minute >= 1440) {
        minute -= 1440;
        if (++day > daysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

std::string LogClock::date() const {
    return twoDigits(month) + "-" + twoDigits(day) + "-" + twoDigits(year % 100);
}

std::string LogClock::time() const {
    return twoDigits(minute / 60) + ":" + twoDigits(minute % 60);
}

// Fills the pool with the sysop and 120 regulars. totalWeight_ must stay the sum of all weights in
// callers_, because pickCaller draws below it; whoever adds a caller has to add the weight too.
CallerLogMaker::CallerLogMaker(std::uint64_t number, bool noisy, Shape shape)
    : random_(number), noisy_(noisy), shape_(shape) {
    clock_.year = random_.between(1991, 1995);
    clock_.month = random_.between(1, 12);
    // Stopping at 28 gives a valid date in every month, February included.
    clock_.day = random_.between(1, 28);
    clock_.minute = random_.between(6 * 60, 9 * 60);
    callerNumber_ = static_cast<std::uint32_t>(random_.between(800, 9000));
    messageNumber_ = static_cast<std::uint32_t>(random_.between(100, 5000));

    Caller sysop;
    sysop.name = "SYSOP";
    sysop.mixedName = "Sysop";
    sysop.city = "AT THE CONSOLE";
    sysop.modemRate = 0;
    sysop.weight = 14;
    sysop.sysop = true;
    callers_.push_back(sysop);
    totalWeight_ = sysop.weight;
    for (int i = 0; i < 120; ++i) {
        callers_.push_back(newCaller());
        totalWeight_ += callers_.back().weight;
    }

    // Popularity falls off steeply, so one door and one bulletin stand out.
    for (int i = 0; i < doorCount; ++i)
        doorWeights_.push_back(random_.between(1, 40) / (i + 1) + 1);
    // Bulletin weights fall off within each group of eight, so numbers 1, 9 and 17 are all divided
    // by 1. A draw of 60 gives bulletin 9 a weight of 61 but bulletin 16 only 60 / 8 + 1 = 8. The
    // added 1 keeps every door and bulletin possible even when the division yields 0.
    for (int i = 0; i < bulletinCount; ++i)
        bulletinWeights_.push_back(random_.between(1, 60) / (i % 8 + 1) + 1);
}

Caller CallerLogMaker::newCaller() {
    Caller c;
    c.name = random_.oneIn(12)
                 ? pick(random_, handles)
                 : std::string(pick(random_, firstNames)) + " " + pick(random_, lastNames);
    c.mixedName = toMixedCase(c.name);
    c.city = pick(random_, cities);
    static const std::vector<int> rates = {300, 1200, 2400, 9600, 14400, 16800, 19200, 38400};
    // Runs parallel to rates, entry for entry. The shares add up to 100 and so read as
    // percentages: 34 percent of new callers get 2400.
    static const std::vector<int> shares = {1, 5, 34, 12, 30, 5, 6, 7};
    c.modemRate = rates[static_cast<std::size_t>(pickWeighted(shares))];
    // About one caller in eight gets the eightfold weight, 8 to 32 instead of 1 to 4, and so turns
    // up far more often than the rest.
    c.weight = random_.between(1, 4) * (random_.oneIn(8) ? 8 : 1);
    c.ansi = random_.percent(75);
    return c;
}

// Returns an index with a chance proportional to its weight, by walking the list and taking off
// each weight passed. With the modem shares, a draw of 40 drops to 39, 34 and 0, and stops at
// index 3, which is 9600. The weights must be non-negative with a sum above zero.
int CallerLogMaker::pickWeighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights)
        total += w;
    int at = static_cast<int>(random_.below(static_cast<std::uint32_t>(total)));
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (at < weights[i]) return static_cast<int>(i);
        at -= weights[i];
    }
    return static_cast<int>(weights.size()) - 1;
}

// The same walk as pickWeighted, but with the stored total instead of a fresh sum. The reference
// points into callers_ and is invalid once a push_back makes the vector move its elements.
const Caller& CallerLogMaker::pickCaller() {
    int at = static_cast<int>(random_.below(static_cast<std::uint32_t>(totalWeight_)));
    for (const Caller& c : callers_) {
        if (at < c.weight) return c;
        at -= c.weight;
    }
    return callers_.back();
}

int CallerLogMaker::connectRate(const Caller& caller) {
    int rate = caller.modemRate;
    // A poor line makes the modems fall back; 12000 and 7200 are real rates
    // that the report has no line for.
    if (rate >= 14400 && random_.percent(12)) {
        static const int fallbacks[] = {12000, 9600, 7200};
        return pick(random_, fallbacks);
    }
    if (rate == 9600 && random_.percent(6)) return 7200;
    if (rate == 2400 && random_.percent(5)) return 1200;
    return rate;
}

// Slow links mostly read "baud", fast ones mostly "bps". Above 2400, 20 percent say baud, 56
// percent "at N bps" (70 percent of the remaining 80) and 24 percent use the bracketed form.
std::string CallerLogMaker::rateText(int rate) {
    bool slow = rate <= 2400;
    bool asBaud = slow ? random_.percent(85) : random_.percent(20);
    if (asBaud) return "at " + number(rate) + " baud.";
    return random_.percent(70) ? "at " + number(rate) + " bps" : "(" + number(rate) + " bps)";
}

std::string CallerLogMaker::fileName() {
    std::string name = pick(random_, fileStems);
    if (random_.percent(60)) name += number(random_.between(1, 99));
    return name + pick(random_, fileTypes);
}

std::string CallerLogMaker::garbage(int length) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(length));
    // Counts accepted bytes only, so rejected ones are drawn again and the result has exactly the
    // wanted length. Line feeds are let through and can stand alone in the log.
    while (static_cast<int>(bytes.size()) < length) {
        int b = random_.percent(50) ? random_.between(32, 126) : random_.between(0, 255);
        // A CR would make two lines of it and a Ctrl-Z would end the log there.
        if (b == 13 || b == 26) continue;
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

std::string CallerLogMaker::longLine() {
    // A minimum for the two text forms, which check the size before adding a piece and so run over
    // by part of the last word or file name. The garbage form hits it exactly.
    int length = random_.between(300, 4000);
    switch (random_.below(3)) {
    case 0: {
        std::string text = "  " + clock_.time() + " Chat:";
        while (static_cast<int>(text.size()) < length)
            text += std::string(" ") + pick(random_, chatWords);
        return text;
    }
    case 1: {
        std::string text = "  " + clock_.time() + " Downloaded";
        while (static_cast<int>(text.size()) < length)
            text += " " + fileName() + ",";
        return text;
    }
    default:
        return garbage(length);
    }
}

// Writes straight to the output instead of through line(), which calls it; otherwise noise could
// breed more noise.
void CallerLogMaker::noiseLine() {
    *out_ += garbage(random_.between(1, 60)) + "\r\n";
}

void CallerLogMaker::line(std::string text) {
    std::string& out = *out_;
    // A plain log leaves before any draw is made. With the same number, plain and noisy logs
    // therefore start from the same callers but soon go separate ways.
    if (!noisy_) {
        out += text;
        out += "\r\n";
        return;
    }
    if (random_.oneIn(600)) noiseLine();
    // Only lines indented by two spaces can get the tab, so headings and stamped events, which
    // begin with a date or time, keep their start.
    if (random_.oneIn(400) && text.compare(0, 2, "  ") == 0) text.replace(0, 2, "\t");
    if (random_.oneIn(800)) text += garbage(random_.between(1, 12));
    // The text must not be empty, since the position is drawn below its size; every caller passes
    // at least a time or date. The line feed lands in front of an existing character, never at the
    // very end.
    if (random_.oneIn(1500))
        text.insert(random_.below(static_cast<std::uint32_t>(text.size())), "\n");
    out += text;
    out += random_.oneIn(2500) ? "\r\r\n" : "\r\n";
    if (random_.oneIn(1000)) out += "\r\n";
    if (random_.oneIn(1200)) out += longLine() + "\r\n";
}

// The line shows the time before the advance, so minutesAfter is how long the logged thing lasts.
// A 30-minute door opened at 10:00 is logged at 10:00 and the next event at 10:30.
void CallerLogMaker::event(const std::string& text, int minutesAfter) {
    line((shape_ == Shape::Stamped ? "" : "  ") + clock_.time() + " " + text);
    clock_.advance(minutesAfter);
}

std::string CallerLogMaker::stamp() const {
    return shape_ == Shape::Stamped ? clock_.time() + " " + clock_.date()
                                    : clock_.date() + " " + clock_.time();
}

void CallerLogMaker::appendNext(std::string& out) {
    // Must be set before line() runs. It is renewed on every call, so the caller may pass a
    // different string each time.
    out_ = &out;
    if (!opened_) {
        opened_ = true;
        line(stamp() + "  Node 1 up, caller log opened");
        return;
    }
    // A key that differs for every date, not a day count. Month and day add 33 to 415, a span
    // narrower than the 400 per year, so years cannot collide: 12-31-93 gives 797615 and 01-01-94
    // gives 797633.
    int today = clock_.year * 400 + clock_.month * 32 + clock_.day;
    // Checked only between calls, so a call that runs through the whole hour from 4:00 skips that
    // day's maintenance. The stored key prevents a second one when the node is up again before
    // 5:00.
    if (today != lastMaintenanceDay_ && clock_.minute >= 4 * 60 && clock_.minute < 5 * 60) {
        lastMaintenanceDay_ = today;
        line(stamp() + "  Nightly maintenance, node down");
        clock_.advance(random_.between(8, 20));
        line(stamp() + "  Node 1 up again");
        return;
    }
    appendCall();
}

void CallerLogMaker::appendCall() {
    int hour = clock_.minute / 60;
    int gap = random_.between(0, 16);
    // Between 1:00 and 6:59 the wait is four times as long, judged by the hour before the wait: a
    // gap of 10 becomes 40 minutes.
    clock_.advance(hour >= 1 && hour < 7 ? gap * 4 : gap);
    ++calls_;
    // Taken after the wait, so the idle time does not count towards the caller's time on line.
    std::int64_t start = clock_.elapsed;

    bool isNew = random_.percent(4);
    if (isNew) {
        callers_.push_back(newCaller());
        totalWeight_ += callers_.back().weight;
    }
    // A copy, so the call does not depend on a reference into the growing vector. New callers are
    // already in the pool and may come back later as regulars.
    const Caller caller = isNew ? callers_.back() : pickCaller();
    int rate = caller.sysop ? 0 : connectRate(caller);

    const bool stamped = shape_ == Shape::Stamped;
    std::string head = (stamped ? clock_.time() + " CALLER # " : stamp() + "  CALLER # ") +
                       number(callerNumber_++) + (stamped ? " " : "  ") + caller.name;
    if (caller.sysop) {
        line(head);
        event("LOCAL log-on at the console", 0);
    } else {
        line(stamped ? head + " " + rateText(rate)
                     : head + ", " + caller.city + "  " + rateText(rate));
        // Tests the speed actually connected, not the modem's own: a 9600 modem that fell back to
        // 7200 never logs error correction.
        if ((rate >= 9600 && random_.percent(85)) || (rate == 2400 && random_.percent(20)))
            event(std::string("Error Correction on (") + (rate >= 9600 ? "V.42bis" : "MNP 5") + ")",
                  0);
        if (isNew) {
            event("NEW USER application filled in, level 10", random_.between(2, 6));
        } else if (random_.percent(3)) {
            // One or two failures are followed by a normal session. The third ends the call here,
            // with no actions and no log-off line.
            int failures = random_.between(1, 3);
            for (int i = 1; i <= failures; ++i)
                event("Password failure, try " + number(i) + " of 3", 0);
            if (failures == 3) {
                event("Locked out after 3 tries, line dropped");
                return;
            }
        }
    }
    if (caller.ansi)
        event("ANSI graphics selected", 0);
    else if (random_.percent(50))
        event("Plain ASCII terminal", 0);

    // The position in each list is the case number in the switch below, with the last entry for
    // the default. A new case needs a weight in both lists. The long list adds up to 90, so
    // bulletins take 20 of 90 actions there, against 34 of 100 in the short one.
    static const std::vector<int> actionWeights = {20, 16, 14, 3, 10, 3, 4, 3, 3, 14};
    static const std::vector<int> shortActionWeights = {34, 21, 21, 2, 2, 2, 1, 1, 1, 15};
    const bool isShort = shape_ != Shape::Long;
    // Long calls have 0 to 2 actions, and one in five gets 1 to 4 more, so a call may log none at
    // all and never more than 6.
    int actions = isShort ? random_.between(3, 6)
                          : random_.between(0, 2) + (random_.oneIn(5) ? random_.between(1, 4) : 0);
    for (int i = 0; i < actions; ++i) {
        switch (pickWeighted(isShort ? shortActionWeights : actionWeights)) {
        case 0: {
            std::string n = number(1 + pickWeighted(bulletinWeights_));
            int form = random_.between(1, 10);
            if (stamped)
                event("Read bulletin No. " + n + " of " + number(bulletinCount), 0);
            else if (isShort)
                event("Bulletin No. " + n, 0);
            else if (noisy_ && random_.oneIn(50))
                event("Read Bulletin No. " + n); // nothing after the number
            else if (form <= 8)
                event("Read Bulletin No. " + n + " of " + number(bulletinCount));
            else if (form == 9)
                event("Bulletin No. " + n + " read");
            else
                event("Read Bulletin #" + n);
            break;
        }
        case 1: {
            char letter = static_cast<char>('A' + pickWeighted(doorWeights_));
            // The same figure is printed in the "min." form and moves the clock, so the next
            // line's time agrees with it.
            int minutes = random_.between(4, 35);
            int form = random_.between(1, 20);
            // A name in front of the door letter is part of real logs too; its
            // first small 'r' then decides the letter that the tally sees.
            if (form <= 3 && !isShort)
                event(caller.mixedName + " Executed door " + letter, minutes);
            else if (form <= 5 && !isShort)
                event(std::string("Door ") + letter + " Executed, " + number(minutes) + " min.",
                      minutes);
            else
                event(std::string("Executed door ") + letter, minutes);
            break;
        }
        case 2: {
            // Whole-number arithmetic from left to right: 2400 gives 240, then 22800, then 228
            // cps. A rate of 0 marks the sysop at the console, who has no line speed to show.
            std::string speed = rate ? number(rate / 10 * 95 / 100) + " cps" : "local copy";
            if (stamped) {
                event("Downloaded " + fileName() + " " +
                          number(random_.between(1, 900) * 1000 + random_.between(0, 999)),
                      random_.between(1, 12));
                break;
            }
            if (isShort) {
                event("Downloaded " + fileName(), random_.between(1, 12));
                break;
            }
            event("Downloaded " + fileName() + " (" + pick(random_, protocols) + ", " + speed + ")",
                  random_.between(1, 12));
            break;
        }
        case 3:
            event("Uploaded " + fileName() + " (" + pick(random_, protocols) + ")",
                  random_.between(2, 15));
            break;
        case 4: {
            // Works out at 50 percent to ALL, 15 percent to SYSOP and 35 percent to a caller drawn
            // by weight, who may also be the writer.
            std::string to = random_.percent(50)   ? std::string("ALL")
                             : random_.percent(30) ? std::string("SYSOP")
                                                   : pickCaller().name;
            event("Message #" + number(messageNumber_++) + " left for " + to + " in " +
                      pick(random_, conferences),
                  random_.between(1, 8));
            break;
        }
        case 5:
            event("Message #" + number(messageNumber_ - random_.below(300) - 1) + " deleted", 0);
            break;
        case 6:
            // Takes its number from the same counter as public messages, so the two kinds share
            // one rising sequence.
            event("Non-Public note #" + number(messageNumber_++) + " to " + pickCaller().name,
                  random_.between(1, 6));
            break;
        case 7:
            event("Comment to Sysop left, " + number(random_.between(1, 12)) + " lines",
                  random_.between(1, 5));
            break;
        case 8:
            if (random_.percent(60))
                event("Requested chat with the Sysop, no answer", 1);
            else
                event("Chat Requested, Sysop answered", random_.between(3, 20));
            break;
        default: {
            static const char* const idle[] = {
                "Listed files in area ",    "Joined conference ",
                "Scanned for new mail in ", "Viewed the user list, page ",
                "Searched files in area ",
            };
            if (isShort)
                event("Listed area " + number(random_.between(1, 9)), random_.between(1, 6));
            else
                event(pick(random_, idle) + number(random_.between(1, 9)), random_.between(1, 6));
            break;
        }
        }
    }
    // Comes before the log-off line, so these minutes are part of the time on line it reports.
    clock_.advance(random_.between(0, 8)); // menus and mail reading, not logged
    if (random_.percent(10))
        event("Improper log-off, carrier lost");
    else
        event("Logged off, " + number(clock_.elapsed - start + 1) + " min. on line");
}

std::string makeCallerLog(std::uint64_t bytes, std::uint64_t number, bool noisy,
                          CallerLogMaker::Shape shape) {
    CallerLogMaker maker(number, noisy, shape);
    std::string log;
    // The extra room is for the last piece, which usually runs past the wanted size before it is
    // trimmed.
    log.reserve(static_cast<std::size_t>(bytes) + 8192);
    while (log.size() < bytes)
        maker.appendNext(log);
    if (noisy) {
        // Cuts at the exact size, even in the middle of a line or between CR and LF.
        log.resize(static_cast<std::size_t>(bytes));
    } else {
        // A plain log keeps to whole lines: it ends with the last line end that fits.
        std::size_t end = log.rfind("\r\n", static_cast<std::size_t>(bytes) - 2);
        // The search starts at bytes - 2 so that both characters of the line end fit: with 100
        // bytes, a CR at 98 is kept and one at 99 is not. Below 2 bytes that subtraction wraps
        // around, but the first test then discards the result and leaves the log empty.
        log.resize(bytes < 2 || end == std::string::npos ? 0 : end + 2);
    }
    return log;
}

} // namespace tally::bench
