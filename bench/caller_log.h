// Synthetic caller logs for measuring the program: one node of a small BBS,
// its regular callers and their doings, call after call, as the BBS would
// have written them. The same start value always gives the same bytes, on
// every machine, so figures taken on different days compare.
#pragma once

#include "support/random.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tally::bench {

using Random = test::Random;

// The log's calendar: a two-digit-year date and the minute of the day.
struct LogClock {
    int year = 1993;
    int month = 1;
    int day = 1;
    int minute = 0;           // 0 .. 1439
    std::int64_t elapsed = 0; // minutes since the log began

    void advance(int minutes);
    std::string date() const; // MM-DD-YY
    std::string time() const; // HH:MM
};

struct Caller {
    std::string name;      // as the BBS shows it, in capitals
    std::string mixedName; // as some log lines spell it
    std::string city;
    int modemRate = 2400; // 0 for the sysop at the console
    int weight = 1;       // how often this one calls, relative to the others
    bool ansi = true;
    bool sysop = false;
};

class CallerLogMaker {
  public:
    // A noisy log also holds what real logs collect over the years: line
    // noise, stray control bytes, lone line feeds, empty lines, lines of a
    // few kilobytes. A plain log is printable ASCII with CR LF line ends.
    //
    // The long shape (the default) is a board where a call is a few long
    // lines; the short shape one where callers mostly read bulletins, open
    // doors and download, in many short lines: some 35 bytes a line, an
    // eighth of them callers, a fifth bulletin reads. The stamped shape is
    // the short one written the way many boards write it: every line starts
    // with its time, "HH:MM ", and a download names its file and its size.
    enum class Shape { Long, Short, Stamped };
    CallerLogMaker(std::uint64_t number, bool noisy, Shape shape = Shape::Long);

    // Appends the next piece of the log: the opening line on the first call,
    // then one whole call (or a maintenance note) each time; every piece
    // ends with CR LF.
    void appendNext(std::string& out);

    std::uint64_t callsMade() const { return calls_; }

    static constexpr int doorCount = 8;      // doors 'A' .. 'H'
    static constexpr int bulletinCount = 24; // bulletins 1 .. 24

  private:
    Random random_;
    bool noisy_;
    Shape shape_;
    bool opened_ = false;
    LogClock clock_;
    int lastMaintenanceDay_ = -1;
    std::uint64_t calls_ = 0;
    std::uint32_t callerNumber_;
    std::uint32_t messageNumber_;
    std::vector<Caller> callers_;
    int totalWeight_ = 0;
    std::vector<int> doorWeights_;
    std::vector<int> bulletinWeights_;
    std::string* out_ = nullptr; // where line() writes, set by appendNext

    void appendCall();
    const Caller& pickCaller();
    Caller newCaller();
    int connectRate(const Caller& caller);
    std::string rateText(int rate);
    int pickWeighted(const std::vector<int>& weights);

    // The date and time that open the log's own lines.
    std::string stamp() const;
    // Writes one event line at the clock's time; a few minutes pass.
    void event(const std::string& text, int minutesAfter = 1);
    void line(std::string text);
    void noiseLine();
    std::string garbage(int length);
    std::string longLine();
    std::string fileName();
};

// A whole log of exactly `bytes` bytes (noisy), or of whole lines up to
// `bytes` bytes (plain).
std::string makeCallerLog(std::uint64_t bytes, std::uint64_t number, bool noisy,
                          CallerLogMaker::Shape shape = CallerLogMaker::Shape::Long);

} // namespace tally::bench
