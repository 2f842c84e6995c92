// The built qx715 as a production station against simulated instruments whose links the test
// puts into and takes out of a folder, as udev does in /dev/serial/by-id.
#include "CsvRead.h"
#include "StationFixture.h"
#include "station/platform/Sha256.h"

#include <csignal>

namespace qx715::test {
namespace {

// Runs the built program as a child process and compares what it prints, logs and returns with
// what the simulated devices recorded and hold in memory. A device takes part once its link is in
// the watched folder, so the order of PlugIn, Pull and Start sets up the case under test. Steps
// that depend on progress wait for an event in the output or a number of requests on the device. A
// run ends when its --max count is met or on SIGINT, and Wait then hands back the exit status and
// output.
TEST_F(Station, FlashesInstrumentsOneAfterAnotherAndLogsEachAsCsv) {
    // The comma in the station name has to survive the CSV quoting: if it split the field, the
    // lookups by column below would read shifted values.
    auto child = Start({"--baud", "115200", "--max", "2", "--json", "--log", "station.csv",
                        "--station", "line, 2"});
    std::this_thread::sleep_for(200ms); // the folder is not there yet: its parent is watched
    auto first = Plug("usb-FTDI_A1-if00-port0");
    // The second plug waits for the first job's end, which fixes the order of the log: row 1 is A1
    // and row 2 is A2.
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"")) << child->OutSoFar();
    auto second = Plug("usb-FTDI_A2-if00-port0");
    const TChildResult run = child->Wait(20s);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    for (TPlug *plug : {first.get(), second.get()}) {
        EXPECT_EQ(plug->Dev.ProgramMemory(), Padded(Image)) << plug->Link;
        EXPECT_TRUE(plug->Dev.ProgramEnded());
    }

    const std::string text = ReadAll(Dir.Path() / "station.csv");
    // The log opens with the UTF-8 byte order mark. It is cut off before parsing, or it would
    // stick to the first column's name.
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const auto records = cli::ParseCsv(text.substr(3));
    ASSERT_EQ(records.size(), 3u) << text;
    const std::vector<std::string> &header = records[0];
    // Finds a column by its header name, so the checks don't depend on the column order. A lambda
    // that returns a value can't use ASSERT, so an unknown name is reported by EXPECT and at()
    // then throws for a row no longer than the header.
    auto field = [&](std::size_t row, const std::string &name) {
        const auto at = std::find(header.begin(), header.end(), name);
        EXPECT_NE(at, header.end()) << name;
        return records[row].at(static_cast<std::size_t>(at - header.begin()));
    };
    // Hash, size and byte count are those of the file as given, 6000 bytes, while the device's
    // memory is compared with the image padded to 6144.
    const std::string sha = Sha256Hex(Image.data(), Image.size());
    for (std::size_t row : {1u, 2u}) {
        EXPECT_EQ(field(row, "station"), "line, 2");
        EXPECT_EQ(field(row, "result"), "ok");
        EXPECT_EQ(field(row, "job"), "update");
        EXPECT_EQ(field(row, "size"), std::to_string(Image.size()));
        EXPECT_EQ(field(row, "sha256"), sha);
        EXPECT_EQ(field(row, "bytes"), std::to_string(Image.size()));
        // The simulator's answer after its tag: "2138".
        EXPECT_EQ(field(row, "device_answer"), "32313338");
        EXPECT_TRUE(fs::exists(Dir.Path() / field(row, "trace"))) << field(row, "trace");
    }
    EXPECT_EQ(field(1, "adapter"), "usb-FTDI_A1-if00-port0");
    EXPECT_EQ(field(2, "adapter"), "usb-FTDI_A2-if00-port0");
    EXPECT_EQ(field(2, "port"), second->Link.string());
    // rfind with position 0 matches at the start of the text or not at all, so this is a prefix
    // check; the rest of the trace's name is left open.
    EXPECT_EQ(field(1, "trace").rfind("./debug-usb-FTDI_A1-if00-port0-", 0), 0u);
}

TEST_F(Station, SeveralAtOnceWithDevicesThatAreNotTheInstrument) {
    sim::TSimFault wrongTag;
    wrongTag.Kind = sim::TSimFaultKind::WrongTag;
    wrongTag.Count = -1;
    sim::TSimFault silent;
    silent.Kind = sim::TSimFaultKind::NoAnswer;
    silent.Count = -1;
    // Four instruments, a device with another tag and a silent one, all plugged at once.
    std::vector<std::unique_ptr<TPlug>> plugs;
    for (int i = 0; i < 4; ++i)
        plugs.push_back(Make("usb-FTDI_B" + std::to_string(i)));
    auto other = Make("usb-Other_device", false, {wrongTag});
    auto mute = Make("usb-Mute_device", false, {silent});
    // --max equals the number of real instruments. The run can reach it only if the two other
    // devices don't stand in for finished jobs, and their rejection must not spoil the exit status
    // either.
    auto child = Start({"--baud", "57600", "--max", "4", "--json", "--log", "station.jsonl"});
    for (auto &plug : plugs)
        PlugIn(*plug);
    PlugIn(*other);
    PlugIn(*mute);
    const TChildResult run = child->Wait(30s);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    const std::vector<json> events = Events(run.Out);
    for (auto &plug : plugs) {
        EXPECT_EQ(plug->Dev.ProgramMemory(), Padded(Image)) << plug->Link;
        // Events name an adapter by the file name of its link, without the folder.
        EXPECT_EQ(EventsOf(events, "done", plug->Link.filename().string()).size(), 1u);
    }
    // No programming start may reach these two devices. The fault hits checked next show that the
    // station did speak to them, so the zero doesn't just mean they were never probed.
    EXPECT_EQ(IspStarts(other->Dev), 0) << "no job on a device that is not the instrument";
    EXPECT_EQ(IspStarts(mute->Dev), 0);
    ASSERT_GT(other->Dev.FaultHits().at(0), 0) << "the wrong tag was sent";
    ASSERT_GT(mute->Dev.FaultHits().at(0), 0) << "the probe went unanswered";
    const auto otherEnd = EventsOf(events, "no_job", "usb-Other_device");
    ASSERT_EQ(otherEnd.size(), 1u) << run.Out;
    EXPECT_EQ(otherEnd[0]["result"], "not the instrument");
    const auto muteEnd = EventsOf(events, "no_job", "usb-Mute_device");
    ASSERT_EQ(muteEnd.size(), 1u) << run.Out;
    EXPECT_EQ(muteEnd[0]["result"], "no answer (not the instrument, or still at another rate)");
    // The summary has to be the last line of the output, after the events of the six devices.
    const json &summary = events.back();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["done"], 4);
    EXPECT_EQ(summary["not_instrument"], 2);

    // The JSON log read back: one line per device, each whole.
    std::map<std::string, std::string> results;
    std::istringstream log(ReadAll(Dir.Path() / "station.jsonl"));
    // Parsing throws on a torn or mixed line, which is how records written by jobs running side by
    // side are shown to be whole. Keyed by adapter, the map reaches six entries only if six
    // different devices were logged.
    for (std::string line; std::getline(log, line);) {
        const json record = json::parse(line);
        results[record["adapter"]] = record["result"];
        if (record["result"] == "ok") {
            EXPECT_EQ(record["bytes"], Image.size());
        }
    }
    EXPECT_EQ(results.size(), 6u);
    EXPECT_EQ(results["usb-FTDI_B0"], "ok");
    EXPECT_EQ(results["usb-Other_device"], "not the instrument");
    // The log holds the short result, while the event checked above carries the longer explanation
    // in brackets.
    EXPECT_EQ(results["usb-Mute_device"], "no answer");
}

TEST_F(Station, AnUnplugEndsThatJobAndTheOthersGoOn) {
    // Image is assigned inside the call so that the file and the copy used in the checks stay the
    // same. At ten bits a byte 9600 baud carries 960 bytes a second, so 16384 bytes need at least
    // 17 s, long enough to pull the adapter in the middle.
    WriteBytes(Dir / "image.bin", Image = MakeProgramImage(16384, 16385));
    auto pulled = Plug("usb-FTDI_Pulled", true); // at 9600 baud paced: about 19 s
    auto child = Start({"--baud", "9600", "--max", "1", "--log", "station.jsonl"});
    // Eight requests in, the job is under way but far from its end; a pull before that could hit
    // the probe instead of the transfer.
    ASSERT_TRUE(pulled->Dev.WaitForRequests(8, 20s));
    // Plugged before the pull, so the station has another instrument to go on with. Its success is
    // what meets --max 1 and ends the run.
    auto stays = Plug("usb-FTDI_Stays");
    Pull(*pulled);
    const TChildResult run = child->Wait(30s);
    EXPECT_EQ(run.ExitStatus, 0) << "--max 1 met: the failure on the way is in the log\n"
                                 << run.Out << run.Err;
    EXPECT_NE(run.Out.find("usb-FTDI_Pulled: gone"), std::string::npos) << run.Out;
    EXPECT_FALSE(pulled->Dev.ProgramEnded());
    EXPECT_EQ(stays->Dev.ProgramMemory(), Padded(Image));
    EXPECT_NE(run.Out.find("usb-FTDI_Pulled: unplugged"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("usb-FTDI_Stays: ok"), std::string::npos) << run.Out;
    // The retry line names the pulled port only, and keeps the log.
    const auto retry = run.Out.find("retry the failed ports: qx715 update image.bin --baud 9600 "
                                    "--log station.jsonl --port " +
                                    pulled->Link.string() + "\n");
    // The searched text ends in a newline right after the pulled port, so a second port on the
    // line would make the search fail.
    EXPECT_NE(retry, std::string::npos) << run.Out;
    std::istringstream log(ReadAll(Dir.Path() / "station.jsonl"));
    std::map<std::string, json> records;
    for (std::string line; std::getline(log, line);) {
        const json record = json::parse(line);
        records[record["adapter"]] = record;
    }
    EXPECT_EQ(records["usb-FTDI_Pulled"]["result"], "unplugged");
    EXPECT_EQ(records["usb-FTDI_Pulled"]["error_code"], ERR_COMMUNICATION);
    // The count in the log is what was sent until the pull, so it must stay below the full 16384.
    EXPECT_LT(records["usb-FTDI_Pulled"]["bytes"], Image.size());
    EXPECT_EQ(records["usb-FTDI_Stays"]["result"], "ok");
}

TEST_F(Station, AnInstrumentLeftConnectedIsNotFlashedAgainUntilItIsReplugged) {
    auto plug = Plug("usb-FTDI_Left");
    auto child = Start({"--json"});
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"")) << child->OutSoFar();
    // Time enough for a station that took the same link for a new device to start a second job,
    // which the count below would show.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(IspStarts(plug->Dev), 1) << "left connected: one job";
    // Only the link goes; the pty and device live on. Pull would end the pty, and the same device
    // is needed again so that its count can go from 1 to 2.
    fs::remove(plug->Link);
    // The link returns only after the station has reported it gone. Put back sooner, the removal
    // might pass unnoticed and no new job would be due.
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"gone\"")) << child->OutSoFar();
    fs::create_symlink(plug->Pty->Path(), plug->Link);
    // WaitOut counts from the start of the output, so the second job's end is the second match.
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"", 2)) << child->OutSoFar();
    // With no job running, SIGINT is the normal way to end a run without --max, and the status is
    // 0.
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(10s);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(IspStarts(plug->Dev), 2) << "plugged in again: a new job";
    const std::vector<json> events = Events(run.Out);
    const auto starts = EventsOf(events, "start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[0]["trace"], starts[1]["trace"]) << "each job keeps its own trace";
    EXPECT_EQ(events.back()["event"], "summary");
}

// The system refuses a port for a moment after the plug (here: its link points at a node made
// 300 ms later): the open is tried again while another instrument's job goes on, and both are
// flashed.
TEST_F(Station, APortRefusedForAMomentAfterThePlugIsTriedAgain) {
    auto late = Make("usb-Late_Node");
    auto other = Make("usb-Other_Node");
    const fs::path node = Dir.Path() / "node-made-later";
    auto child = Start({"--json"});
    // PlugIn would make the folder, but the late link is placed by hand before it is called.
    fs::create_directories(Ids);
    // A symlink may point at a path that doesn't exist yet: the name shows up in the folder while
    // opening it fails.
    fs::create_symlink(node, late->Link);
    PlugIn(*other);
    std::this_thread::sleep_for(300ms);
    // The node is itself a link to the pty, so from here on the late link resolves in two steps
    // and the open can succeed.
    fs::create_symlink(late->Pty->Path(), node);
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"", 2)) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(10s);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(late->Dev.ProgramMemory(), Padded(Image));
    EXPECT_TRUE(late->Dev.ProgramEnded());
    EXPECT_EQ(other->Dev.ProgramMemory(), Padded(Image));
}

// A fixture whose adapter stays plugged in: the instrument taken out goes silent, the next one
// put in answers, and that is a new job; one left in answering is not flashed again.
TEST_F(Station, WatchIdleTakesAnInstrumentThatAnswersAgainForANewOne) {
    sim::TSimFault silent;
    silent.Kind = sim::TSimFaultKind::NoAnswer;
    silent.Count = -1;
    auto plug = Plug("usb-FTDI_Fixture");
    auto child = Start({"--watch-idle", "--json"});
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"")) << child->OutSoFar();
    std::this_thread::sleep_for(4500ms); // two idle probes, both answered
    // Answered probes must not count as a change of instrument, so the number of programming
    // starts stays at one.
    EXPECT_EQ(IspStarts(plug->Dev), 1) << "still in the fixture: one job";
    plug->Dev.AddFault(silent); // taken out
    std::this_thread::sleep_for(2500ms);
    // Checked before the fault is cleared: had no probe met the silence, the station could not
    // tell the next instrument from the old one.
    ASSERT_GT(plug->Dev.FaultHits().at(0), 0) << "an idle probe went unanswered";
    plug->Dev.ClearFaults(); // the next one put in
    plug->Dev.Reset();
    ASSERT_TRUE(WaitOut(*child, "\"event\":\"done\"", 2, 10s)) << child->OutSoFar();
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(10s);
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    // Two jobs ran, as the start events below show, but this count is taken after the Reset
    // between them and so holds the second job alone.
    EXPECT_EQ(IspStarts(plug->Dev), 1) << "the new one got its own job";
    EXPECT_EQ(plug->Dev.ProgramMemory(), Padded(Image));
    EXPECT_EQ(EventsOf(Events(run.Out), "start").size(), 2u);
}

TEST_F(Station, MaxStartsNoMoreJobsThanAsked) {
    std::vector<std::unique_ptr<TPlug>> plugs;
    for (int i = 0; i < 3; ++i)
        plugs.push_back(Make("usb-FTDI_M" + std::to_string(i)));
    auto child = Start({"--max", "2", "--json"});
    // Three links for two places: one instrument is left over whatever order the station takes
    // them in.
    for (auto &plug : plugs)
        PlugIn(*plug);
    const TChildResult run = child->Wait(20s);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    int flashed = 0;
    for (auto &plug : plugs) {
        // Which two get flashed is not fixed, so the loop counts them and checks the memory of
        // those that were started.
        const int starts = IspStarts(plug->Dev);
        EXPECT_LE(starts, 1);
        if (starts == 1) {
            EXPECT_EQ(plug->Dev.ProgramMemory(), Padded(Image));
            ++flashed;
        }
    }
    EXPECT_EQ(flashed, 2);
    const std::vector<json> events = Events(run.Out);
    // The one held back is still reported, with the reason, rather than left out of the output.
    const auto held = EventsOf(events, "no_job");
    ASSERT_EQ(held.size(), 1u) << run.Out;
    EXPECT_EQ(held[0]["result"], "not started: the --max count was reached");
    EXPECT_EQ(events.back()["done"], 2);
}

TEST_F(Station, CtrlCCancelsTheRunningJobsAndPrintsTheSummary) {
    WriteBytes(Dir / "image.bin", Image = MakeProgramImage(16384, 16385));
    auto a = Plug("usb-FTDI_C1", true);
    auto b = Plug("usb-FTDI_C2", true);
    auto child = Start({"--baud", "9600", "--log", "station.csv"});
    // Both jobs must be under way before the signal, or one of them could end as never started
    // instead of cancelled.
    ASSERT_TRUE(a->Dev.WaitForRequests(6, 20s));
    ASSERT_TRUE(b->Dev.WaitForRequests(6, 20s));
    child->Signal(SIGINT);
    const TChildResult run = child->Wait(10s);
    // Cancelled jobs give a status of their own, unlike SIGINT to an idle station, which ends with
    // 0.
    EXPECT_EQ(run.ExitStatus, 11) << run.Out << run.Err;
    // The paced transfer of 16384 bytes takes longer than this, so a run below the limit did not
    // wait for its jobs to finish.
    EXPECT_LT(run.Took, 15s);
    EXPECT_FALSE(a->Dev.ProgramEnded());
    EXPECT_FALSE(b->Dev.ProgramEnded());
    EXPECT_NE(run.Out.find("usb-FTDI_C1: cancelled"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("usb-FTDI_C2: cancelled"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("0 of 2 succeeded"), std::string::npos) << run.Out;
    // substr(3) drops the byte order mark; it throws if the log is missing or shorter than that,
    // since ReadAll then returns too little.
    const auto records = cli::ParseCsv(ReadAll(Dir.Path() / "station.csv").substr(3));
    ASSERT_EQ(records.size(), 3u);
    const auto result = std::find(records[0].begin(), records[0].end(), "result");
    ASSERT_NE(result, records[0].end());
    const auto errorText = std::find(records[0].begin(), records[0].end(), "error_text");
    ASSERT_NE(errorText, records[0].end());
    for (std::size_t row : {1u, 2u}) {
        EXPECT_EQ(records[row][static_cast<std::size_t>(result - records[0].begin())], "cancelled");
        EXPECT_EQ(records[row][static_cast<std::size_t>(errorText - records[0].begin())],
                  "cancelled")
            << "in words, not the engine's";
    }
}

TEST_F(Station, DownloadSendsTheFileToEachInstrumentAtItsBase) {
    std::vector<std::uint8_t> data(700);
    // The step of 13 is odd, so the values repeat only after 256 bytes: byte 0 is 5, byte 20 is
    // 265 - 256 = 9. Data shifted by a few bytes would not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 13 + 5);
    WriteBytes(Dir / "lines.bin", data);
    auto a = Plug("usb-FTDI_D1");
    auto b = Plug("usb-FTDI_D2");
    // Start is tied to the update command, so the download is run directly. Both links are in
    // place beforehand, and RunChild returns when --max is met.
    const TChildResult run = RunChild({QX715_EXE, "download", "lines.bin", "--watch", Ids.string(),
                                       "--base", "$100", "--max", "2", "--log", "station.jsonl"},
                                      Dir.Path().string(), 20s);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    for (TPlug *plug : {a.get(), b.get()}) {
        const std::vector<std::uint8_t> area = plug->Dev.DataArea();
        // The base $100 is hexadecimal, 256 bytes that come before the data: the area must be 256
        // + 700 = 956 bytes long.
        ASSERT_EQ(area.size(), 0x100u + data.size()) << plug->Link;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin() + 0x100));
    }
    std::istringstream log(ReadAll(Dir.Path() / "station.jsonl"));
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        const json record = json::parse(line);
        EXPECT_EQ(record["job"], "download");
        EXPECT_EQ(record["sha256"], Sha256Hex(data.data(), data.size()));
        EXPECT_EQ(record["bytes"], data.size());
    }
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(ReadBytes(Dir / "lines.bin"), data) << "the file stays";
}

// The log gives the file's hash once for the run: an instrument plugged in after the file was
// replaced still gets the bytes that hash names, not the new file.
TEST_F(Station, AFileReplacedDuringARunIsNotWhatLaterInstrumentsGet) {
    const std::vector<std::uint8_t> data(600, 0x5A);
    // The new file differs in both length and content, so neither the bytes on the device nor the
    // logged size can match by chance.
    const std::vector<std::uint8_t> replaced(900, 0xA5);
    WriteBytes(Dir / "lines.bin", data);
    auto a = Make("usb-FTDI_R1");
    auto b = Make("usb-FTDI_R2");
    TChild child({QX715_EXE, "download", "lines.bin", "--watch", Ids.string(), "--max", "2",
                  "--json", "--log", "station.jsonl"},
                 Dir.Path().string(), false);
    PlugIn(*a);
    // The first job is over before the file changes, so the second instrument is served entirely
    // after the replacement.
    ASSERT_TRUE(WaitOut(child, "\"event\":\"done\"")) << child.OutSoFar();
    WriteBytes(Dir / "lines.bin", replaced);
    PlugIn(*b);
    const TChildResult run = child.Wait(20s);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    // No base is given here, and the data area is expected to begin with the file itself, without
    // an offset as in the test above.
    for (TPlug *plug : {a.get(), b.get()})
        EXPECT_EQ(plug->Dev.DataArea(), data) << plug->Link;
    std::istringstream log(ReadAll(Dir.Path() / "station.jsonl"));
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        const json record = json::parse(line);
        // Both records must carry the hash and size of the file as it was at the start, also the
        // one written after the replacement.
        EXPECT_EQ(record["sha256"], Sha256Hex(data.data(), data.size()));
        EXPECT_EQ(record["bytes"], data.size());
    }
    EXPECT_EQ(lines, 2);
}

TEST_F(Station, ATerminalShowsARowPerInstrumentAndTheTally) {
    auto plug = Plug("usb-FTDI_Tty");
    // The second argument runs the child on a terminal, and without --json it draws the table for
    // people instead of event lines.
    auto child = Start({"--max", "1"}, true);
    const TChildResult run = child->Wait(20s);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    // ESC [ opens a terminal control sequence, so finding it shows that the table is drawn with
    // cursor or style commands and not as plain lines.
    EXPECT_NE(run.Out.find("\x1b["), std::string::npos) << "redrawn in place";
    EXPECT_NE(run.Out.find("usb-FTDI_Tty"), std::string::npos);
    EXPECT_NE(run.Out.find("done 1  failed 0  not the instrument 0  running 0"), std::string::npos)
        << run.Out;
    EXPECT_EQ(plug->Dev.ProgramMemory(), Padded(Image));
}

} // namespace
} // namespace qx715::test
