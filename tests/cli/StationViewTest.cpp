// What a person sees of the station: hostile adapter names through the terminal view, the plain
// lines and the JSON events; rows that fit 60, 80 and 100 columns; a picture no taller than the
// terminal.
#include "cli/views/JobViews.h"
#include "station/text/DisplayText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <random>
#include <set>
#include <sstream>

namespace qx715::cli {
namespace {

// Feeds made-up station slots to the terminal, plain and JSON views and checks the text they write
// into string streams. Slots builds one slot per name and state, Pointers turns the slots into the
// list that Tick takes, and LastPicture cuts the terminal output back to bare lines. Width, clock
// and height come from callbacks in the options, so the results do not depend on the real
// terminal. The names below mix wide characters, escape sequences, line breaks, a direction
// override and bytes that are no UTF-8.
const std::vector<std::string> HOSTILE = {
    "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", // the usual 44 columns
    "usb-串口适配器_测试-if00-port0",
    "usb-Evil\x1b[31mRED\x1b]0;pwned\x07-if00",
    "usb-New\nline: ok-if00",
    "usb-right\xe2\x80\xaeto-left\r-if00",
    "usb-bad\xff\xfe-if00",
    "=1+2-if00",
};

// The slots of a station at work: each name once running, once with each kind of result.
std::deque<TStationSlot> Slots(const std::vector<std::string> &names, TClock::time_point start) {
    // A deque keeps references to its elements valid while more are added at the end, which a
    // vector does not promise.
    std::deque<TStationSlot> slots;
    const TSlotState states[] = {TSlotState::ssRunning,       TSlotState::ssDone,
                                 TSlotState::ssFailed,        TSlotState::ssUnplugged,
                                 TSlotState::ssNotInstrument, TSlotState::ssNoAnswer,
                                 TSlotState::ssHeld,          TSlotState::ssProbing};
    for (const std::string &name : names)
        for (TSlotState state : states) {
            TStationSlot &slot = slots.emplace_back();
            // The slot is already in the deque here, so its index is the size less one: the first
            // slot gets 0.
            slot.Index = slots.size() - 1;
            slot.Adapter = name;
            slot.Path = "/dev/serial/by-id/" + name;
            slot.State = state;
            slot.Hold = THoldReason::hrMaxReached;
            // Just these four states carry a job's row; the others leave Row at its defaults, as
            // no job ran on them.
            const bool job = state == TSlotState::ssRunning || state == TSlotState::ssDone ||
                             state == TSlotState::ssFailed || state == TSlotState::ssUnplugged;
            if (job) {
                slot.Row.Label = name;
                slot.Row.TracePath = "debug-x.log";
                slot.Row.Started = start;
                slot.Row.Total = 65536;
                // 30000 of 65536 bytes is 45.8 percent, which the row test expects to see cut down
                // to 45, not rounded up to 46.
                slot.Row.Done = state == TSlotState::ssDone ? 65536 : 30000;
                // An unplugged slot falls to the last branch: its row counts as failed, with the
                // same code and exit status as a failed job.
                slot.Row.State = state == TSlotState::ssRunning ? TRowState::rsRunning
                                 : state == TSlotState::ssDone  ? TRowState::rsDone
                                                                : TRowState::rsFailed;
                slot.Row.Ended = start + std::chrono::seconds(3);
                slot.Row.Code = state == TSlotState::ssDone ? 0 : -2;
                // The raw name goes into the error text too, so a hostile name reaches a view by a
                // second way besides Adapter.
                slot.Row.ErrorText = "Device not ack on " + name;
                slot.Row.ExitStatus = state == TSlotState::ssDone ? 0 : 12;
            }
        }
    return slots;
}

// The pointers lead into the caller's deque, which has to outlive them; the order of the slots is
// kept.
std::vector<const TStationSlot *> Pointers(const std::deque<TStationSlot> &slots) {
    std::vector<const TStationSlot *> pointers;
    for (const TStationSlot &slot : slots)
        pointers.push_back(&slot);
    return pointers;
}

// The lines of the last picture drawn, without the view's own cursor moves and clears.
std::vector<std::string> LastPicture(const std::string &out) {
    // The last picture starts after the last move up over the one before it.
    std::string whole = out;
    // The mark is the end of a cursor-up sequence followed by a return and a line clear. Cutting
    // one character after its start drops the letter A and leaves a whole clear code for the loop
    // below to erase. A first picture has no such mark and is kept entire.
    const std::size_t up = whole.rfind("A\r\x1b[K");
    if (up != std::string::npos)
        whole = whole.substr(up + 1);
    // The codes with a leading return go first. Were the bare clear erased before them, its return
    // would stay behind and HasControl would report it as part of the line.
    for (const std::string code : {"\r\x1b[J", "\r\x1b[K", "\x1b[J"})
        for (std::size_t at; (at = whole.find(code)) != std::string::npos;)
            whole.erase(at, code.size());
    std::vector<std::string> lines;
    std::istringstream picture(whole);
    for (std::string line; std::getline(picture, line);)
        lines.push_back(line);
    return lines;
}

// The bytes are read as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative,
// fall below 0x20 and make every Chinese name look like a control character.
bool HasControl(const std::string &line) {
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

TEST(StationView, RowsFitTheTerminalAndShowStepPercentAndResult) {
    const TClock::time_point start = TClock::now();
    for (const std::size_t columns : {60u, 80u, 100u}) {
        for (const std::string &name : HOSTILE) {
            const std::deque<TStationSlot> slots = Slots({name}, start);
            std::ostringstream out, err;
            TJobViewOptions options;
            options.Station = true;
            options.JobName = "update";
            options.Where = "in by-id";
            options.Columns = [columns] { return columns; };
            // The clock stands at two seconds after the start, so elapsed times in the rows are
            // the same on each run.
            options.Now = [start] { return start + std::chrono::seconds(2); };
            const auto view = MakeTtyView(out, err, options);
            TStationTally tally;
            view->Tick(Pointers(slots), tally);
            const std::vector<std::string> lines = LastPicture(out.str());
            // One name in eight states gives eight rows, and with the heading and the tally ten
            // lines. The check has to stop the test when it fails, because the loop below finds a
            // slot by its line number.
            ASSERT_EQ(lines.size(), slots.size() + 2) << columns << " " << Printable(name);
            // Every hostile name ends in plain ASCII, so the last four bytes are four whole
            // characters, such as ort0 or if00.
            const std::string tail = Printable(name).substr(Printable(name).size() - 4);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string &line = lines[i];
                const std::string where = std::to_string(columns) + " columns, " + Printable(name) +
                                          ": " + Printable(line);
                // Strictly less: a line that filled the last column could make the terminal wrap
                // and upset the count of lines to move up.
                EXPECT_LT(DisplayWidth(line), columns) << where;
                EXPECT_FALSE(HasControl(line)) << where;
                // Printable must leave a finished line as it is, which also catches what
                // HasControl does not look for, such as the direction override.
                EXPECT_EQ(Printable(line), line) << "nothing unprintable: " << where;
                if (i == 0 || i + 1 == lines.size())
                    continue;
                const TStationSlot &slot = slots[i - 1];
                EXPECT_NE(line.find(tail), std::string::npos) << "the name's end: " << where;
                // In its own words where they fit, else in the short ones.
                const bool result = line.find(SlotShortResult(slot)) != std::string::npos ||
                                    line.find(Printable(SlotResultText(slot))) != std::string::npos;
                EXPECT_TRUE(result) << "its result: " << where;
                if (slot.State == TSlotState::ssRunning || slot.State == TSlotState::ssDone) {
                    EXPECT_NE(line.find(slot.State == TSlotState::ssDone ? "100 %" : " 45 %"),
                              std::string::npos)
                        << where;
                }
            }
        }
    }
}

TEST(StationView, ThePictureIsNeverTallerThanTheTerminal) {
    const struct {
        std::size_t Lines, Running, Finished;
        bool More;
    } cases[] = {
        {24, 8, 20, true}, // a shift: 8 running, a day of results
        {24, 2, 3, false},
        {10, 12, 0, true}, // more running than lines: as many as fit, and the count
        {3, 4, 4, true},
    };
    for (const auto &c : cases) {
        std::deque<TStationSlot> slots;
        for (std::size_t i = 0; i < c.Running + c.Finished; ++i) {
            TStationSlot &slot = slots.emplace_back();
            slot.Index = i;
            slot.Adapter = "usb-FTDI_" + std::to_string(i);
            // The finished slots come first in the deque, so running rows can lead the picture
            // only if the view puts them there.
            slot.State = i < c.Finished ? TSlotState::ssNotInstrument : TSlotState::ssProbing;
        }
        std::ostringstream out, err;
        TJobViewOptions options;
        options.Station = true;
        options.JobName = "update";
        options.Columns = [] { return std::size_t{80}; };
        options.Rows = [&c] { return c.Lines; };
        const auto view = MakeTtyView(out, err, options);
        TStationTally tally;
        tally.Running = static_cast<int>(c.Running);
        view->Tick(Pointers(slots), tally);
        const std::vector<std::string> lines = LastPicture(out.str());
        const std::string name =
            std::to_string(c.Lines) + " lines, " + std::to_string(c.Running) + " running";
        EXPECT_LE(lines.size() + 1, c.Lines) << name << ": the cursor's line stays free";
        // The count of hidden devices stands just above the tally, hence the last line but one;
        // rfind from position 0 is a test for how the line begins.
        const bool more = !lines.empty() && lines[lines.size() - 2].rfind('+', 0) == 0;
        EXPECT_EQ(more, c.More) << name;
        std::size_t running = 0;
        for (const std::string &line : lines)
            running += line.find("probing") != std::string::npos;
        // What is left after heading, tally and count. With 10 lines and 12 running, 9 lines are
        // drawn and 6 are rows. With 3 lines the heading is dropped too, and count and tally leave
        // no row at all.
        const std::size_t rows = lines.size() - (c.Lines > 3 ? 2 : 1) - (more ? 1 : 0);
        EXPECT_EQ(running, std::min(c.Running, rows)) << name << ": running rows first";
        EXPECT_EQ(lines.back().rfind("done ", 0), 0u) << name << ": the tally stays";
    }
}

// The picture at every height from 3 to 45 lines (120 columns), for mixes of running, failed and
// good devices in a shuffled order: it takes the height it has (at 40 lines 23 devices all get
// their row), "+N more" counts every device without a row and the failures among them, running
// rows come before failures, failures before the other results, the newest first within each.
TEST(StationView, TheHeightIsUsedAndFailuresStayBeforeSuccesses) {
    const struct {
        std::size_t Running, Failed, Ok;
    } mixes[] = {{0, 2, 21}, {3, 12, 8}, {10, 0, 13}, {0, 23, 0}, {1, 1, 1}};
    for (const auto &mix : mixes)
        for (std::size_t height = 3; height <= 45; ++height) {
            std::vector<std::string> roles(mix.Running, "run");
            roles.insert(roles.end(), mix.Failed, "bad");
            roles.insert(roles.end(), mix.Ok, "ok");
            // The seed is the height, so a run repeats itself; the message also lists the devices
            // in order, since the result of std::shuffle may differ between standard libraries.
            std::mt19937 random(static_cast<unsigned>(height));
            std::shuffle(roles.begin(), roles.end(), random);
            std::deque<TStationSlot> slots;
            std::string plan;
            for (const std::string &role : roles) {
                TStationSlot &slot = slots.emplace_back();
                slot.Index = slots.size() - 1;
                // The name holds no space and starts with its role, so a row's first word gives
                // back the device and its prefix the role.
                slot.Adapter = role + "-" + std::to_string(slot.Index);
                plan += slot.Adapter + " ";
                slot.State = role == "run"   ? TSlotState::ssProbing
                             : role == "bad" ? TSlotState::ssFailed
                                             : TSlotState::ssDone;
                if (role != "run") {
                    slot.Row.TracePath = "debug-x.log";
                    slot.Row.State = role == "bad" ? TRowState::rsFailed : TRowState::rsDone;
                    slot.Row.Code = role == "bad" ? -2 : 0;
                }
            }
            std::ostringstream out, err;
            TJobViewOptions options;
            options.Station = true;
            options.JobName = "update";
            options.Columns = [] { return std::size_t{120}; };
            options.Rows = [height] { return height; };
            const auto view = MakeTtyView(out, err, options);
            view->Tick(Pointers(slots), TStationTally{});
            const std::vector<std::string> lines = LastPicture(out.str());
            const std::string where = "height " + std::to_string(height) + ", seed " +
                                      std::to_string(height) + ", devices " + plan;
            ASSERT_LE(lines.size() + 1, height) << where;
            ASSERT_GE(lines.size(), 2u) << where;
            // The rows, and what the "+N more" line says.
            std::size_t hidden = 0, hiddenFailed = 0;
            std::set<std::string> shown;
            // The heading is there from a height of 4 on; below that the first line is already a
            // row or the count. The last line, the tally, is left out.
            for (std::size_t i = height - 1 >= 3 ? 1 : 0; i + 1 < lines.size(); ++i) {
                if (lines[i].rfind('+', 0) == 0) {
                    // When the line names no failures, the scan stops after the first number and
                    // hiddenFailed stays 0.
                    std::sscanf(lines[i].c_str(), "+%zu more (%zu failed)", &hidden, &hiddenFailed);
                    continue;
                }
                shown.insert(lines[i].substr(0, lines[i].find(' ')));
            }
            const std::size_t budget = height - 1;
            const std::size_t room = budget - (budget >= 3 ? 2 : 1);
            // The count takes a line of its own, so one device too many costs two rows. At height
            // 26 there is room for 23 and all 23 show; at height 25 there is room for 22, so 21
            // show and 2 are counted.
            const std::size_t rows = slots.size() > room ? room - 1 : slots.size();
            EXPECT_EQ(shown.size(), rows) << where << "\n" << out.str();
            EXPECT_EQ(shown.size() + hidden, slots.size()) << where;
            // Within each role the newest get a row (of the running, the oldest, which end
            // first); a role gets none while one before it has a device without one.
            bool earlierHidden = false;
            std::size_t failedWithout = 0;
            for (const char *role : {"run", "bad", "ok"}) {
                bool hiddenHere = false;
                std::vector<const TStationSlot *> order = Pointers(slots);
                // Slots are stored oldest first, which is the order wanted for running ones; for
                // the others the list is turned round.
                if (std::string(role) != "run")
                    std::reverse(order.begin(), order.end());
                for (const TStationSlot *slot : order) {
                    if (slot->Adapter.rfind(role, 0) != 0)
                        continue;
                    const bool has = shown.count(slot->Adapter) > 0;
                    // Walking from the most to the least important device, no row may follow a
                    // gap. With 3 running, 12 failed and 8 good at height 10, the 6 rows are the 3
                    // running and the 3 newest failures, and 17 are hidden, 9 of them failed.
                    EXPECT_FALSE(has && (earlierHidden || hiddenHere))
                        << where << ": " << slot->Adapter << " has a row before a "
                        << (hiddenHere ? "newer one" : "device of an earlier role");
                    hiddenHere = hiddenHere || !has;
                    failedWithout += !has && std::string(role) == "bad";
                }
                // Updated after the role is done, so that the message can tell a gap within a role
                // from one in an earlier role.
                earlierHidden = earlierHidden || hiddenHere;
            }
            EXPECT_EQ(hiddenFailed, failedWithout) << where;
        }
}

// The note of an instrument whose answers name no block comes with each of its jobs: on a
// terminal it takes one line whatever the adapter's name, with the name's end; a warning that
// asks for something keeps its words whole.
TEST(StationView, TheAddressZeroNoteTakesOneLine) {
    for (const std::size_t columns : {60u, 80u, 120u})
        for (const std::string &name : HOSTILE) {
            TStationWarning note;
            note.Kind = TStationWarningKind::swNoEcho;
            note.Subject = name;
            note.Detail = "this instrument's answers do not name every request";
            TStationWarning failing;
            failing.Kind = TStationWarningKind::swLogFailing;
            failing.Subject = "logs/" + name + ".csv";
            failing.Detail = "No space left on device";
            std::ostringstream out, err;
            TJobViewOptions options;
            options.Station = true;
            options.Columns = [columns] { return columns; };
            const auto view = MakeTtyView(out, err, options);
            view->Warn(err, note);
            const std::string where = std::to_string(columns) + " columns, " + Printable(name);
            const std::string line = err.str();
            // A line break taken over from the name would make this count two.
            ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << where << ": " << line;
            EXPECT_LT(DisplayWidth(line.substr(0, line.size() - 1)), columns) << where;
            EXPECT_FALSE(HasControl(line.substr(0, line.size() - 1))) << where;
            const std::string printable = Printable(name);
            EXPECT_NE(line.find(printable.substr(printable.size() - 4)), std::string::npos)
                << where << ": " << line;
            // Emptied so that the next search sees the second warning alone.
            err.str("");
            view->Warn(err, failing);
            // The words after the semicolon are not in Detail: the view adds them, and they must
            // survive even at 60 columns, where the long file name competes for space.
            EXPECT_NE(err.str().find("No space left on device; its rows are kept"),
                      std::string::npos)
                << where << ": " << err.str();
        }
}

TEST(StationView, PlainLinesAndJsonEventsOfHostileNames) {
    const std::deque<TStationSlot> slots = Slots(HOSTILE, TClock::now());
    std::ostringstream plain, json, err;
    TJobViewOptions options;
    options.Station = true;
    options.JobName = "update";
    const auto lines = MakePlainView(plain, err, options);
    const auto events = MakeJsonView(json, err, options);
    std::size_t calls = 0;
    for (const TStationSlot &slot : slots) {
        for (TStationView *view : {lines.get(), events.get()}) {
            view->Appeared(slot);
            view->Ended(slot);
        }
        // Two lines are due per slot in each view: 7 names in 8 states make 56 slots and 112
        // lines.
        calls += 2;
    }
    std::istringstream out(plain.str());
    std::size_t count = 0;
    for (std::string line; std::getline(out, line); ++count) {
        EXPECT_FALSE(HasControl(line)) << Printable(line);
        EXPECT_EQ(Printable(line), line);
    }
    EXPECT_EQ(count, calls) << "no name forged a line of its own";
    std::istringstream objects(json.str());
    std::size_t at = 0;
    for (std::string line; std::getline(objects, line); ++at) {
        // Parsing throws on text that is not valid JSON, so a raw control character or bad byte in
        // the output fails the test.
        const nlohmann::json event = nlohmann::json::parse(line);
        const std::string &name = slots[at / 2].Adapter;
        // JSON escapes what does not print; the name reads back as it came, but for bytes
        // that are no UTF-8.
        if (name.find('\xff') == std::string::npos) {
            EXPECT_EQ(event["adapter"], name);
        }
    }
    EXPECT_EQ(at, calls);
}

} // namespace
} // namespace qx715::cli
