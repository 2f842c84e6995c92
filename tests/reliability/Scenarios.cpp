// Reliability trials.
#include "Scenarios.h"

#include "link/trace/Trace.h"

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace qx715::test {

using namespace std::chrono_literals;
using K = sim::TSimFaultKind;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Builds trials around a rig: they put data in place, plant a fault or time a cancel, run the job
// and judge its end, returning the first broken rule as text. CleanPlan is the reference for the
// frames and for how each step fails; CleanRunMatchesPlan holds it against a real run, and
// FaultAtFrame takes its expectations from it. CheckCommon adds the rules that do not depend on
// the fault. The soak keeps one rig for all its jobs, so that leftovers add up, and returns
// figures instead of a verdict.
constexpr int kFloorMs = 300; // what a loaded 2-core machine honours under a sanitizer
#else
constexpr int kFloorMs = 100;
#endif

// The time limits below are built on this value, so they follow TrialTimings, including the higher
// floor of a sanitizer build.
TMs Wait(bool udp) {
    const TLinkTimings t = TrialTimings();
    return TMs(udp ? t.UdpReceiveMs : t.ResponseWaitMs);
}

// CleanPlan is written for these rates: its download has two rate changes and its update has none.
// Change them together.
std::int32_t BaudFor(std::uint8_t job) {
    return job == JOB_UPDATE_PROGRAM ? 9600 : 115200;
}
// 4096 bytes make the plan's 16 program blocks and 768 bytes its 3 data blocks.
std::size_t SizeFor(std::uint8_t job) {
    return job == JOB_UPDATE_PROGRAM ? 16 * 256 : 3 * 256;
}

const char *JobName(std::uint8_t job) {
    return job == JOB_UPDATE_PROGRAM ? "update" : "download";
}

// Command and address of the last request the engine sent (or tried to: a stopped port
// takes nothing), read off its trace: the send line is followed by the frame's dump.
std::pair<int, std::uint32_t> LastSent(const std::vector<std::string> &trace) {
    const std::string send = TRACE_SEND_PREFIX;
    // Walks back from the newest line, with i on the dump and i - 1 on the send line. A trace of
    // fewer than two lines skips the loop, and a send line without a dump behind it is passed
    // over.
    for (std::size_t i = trace.size(); i-- > 1;) {
        if (trace[i - 1].rfind(send, 0) != 0)
            continue;
        const std::string &dump = trace[i];
        const auto byte = [&dump](int n) {
            // Four characters lead the dump and each byte takes three, so byte 2 is read at
            // characters 10 and 11.
            return static_cast<std::uint32_t>(std::stoul(dump.substr(4 + 3 * n, 2), nullptr, 16));
        };
        // The address is little-endian: bytes 00 01 00 00 give 0x100.
        return {static_cast<int>(byte(2)),
                byte(4) | (byte(5) << 8) | (byte(6) << 16) | (byte(7) << 24)};
    }
    // With no request in the trace, CancelAtRandomMoment falls through to ERR_CANCELLED.
    return {-1, 0};
}

TTrial Fail(TTrial t, const std::string &why) {
    t.Passed = false;
    t.Why = why;
    return t;
}

std::string Describe(const TJobEnd &end) {
    std::ostringstream s;
    if (end.Done)
        s << "success";
    else
        s << "failure " << end.Result << "/" << end.ErrorCode << " \"" << end.ErrorText << "\"";
    return s.str();
}

// The rules that hold after any job: success only with every block acknowledged and the
// port released.
TTrial CheckCommon(TTrial t, TLinkRig &rig, std::uint8_t job, const std::vector<std::uint8_t> &data,
                   const TJobEnd &end, int fdsBefore) {
    // Only a success is held against the data; a failed job may have written part of it.
    if (end.Done && !rig.Holds(job, data))
        return Fail(t, "success reported, but the instrument does not hold the data");
    const int fdsAfter = OpenFds();
    // An unplugged simulator has closed its own end.
    const int expected = fdsBefore - (rig.Dev.Unplugged() ? 1 : 0);
    // With 20 descriptors before and an unplugged simulator, 19 are expected, so 20 afterwards
    // means one was left open. Fewer than expected passes.
    if (fdsAfter > expected)
        return Fail(t, "the port was not released: " + std::to_string(fdsAfter - expected) +
                           " descriptors more than before");
    // This counts every end since the rig was built, so the check fits only a rig that has run a
    // single job.
    if (rig.Obs.Ends() != 1)
        return Fail(t, std::to_string(rig.Obs.Ends()) + " end messages");
    return t;
}

// Every rule added to the device hit exactly once.
bool EachFaultFiredOnce(const TLinkRig &rig) {
    // A rule that never fired or fired twice fails the check; without any rules it holds.
    const auto hits = rig.Dev.FaultHits();
    return std::all_of(hits.begin(), hits.end(), [](int h) { return h == 1; });
}

} // namespace

TLinkTimings TrialTimings() {
    return TLinkTimings().Scaled(4, kFloorMs);
}

// ReliabilityTest.cpp makes test names from these texts, so they must stay distinct once
// punctuation has become underscores.
const char *FaultName(TFrameFault fault) {
    switch (fault) {
    case TFrameFault::NoAnswer:
        return "no answer";
    case TFrameFault::CorruptHeader:
        return "corrupt header check";
    case TFrameFault::CorruptPayload:
        return "corrupt payload check";
    case TFrameFault::Truncated:
        return "truncated answer";
    case TFrameFault::Late:
        return "answer after the time-out";
    case TFrameFault::Noise:
        return "noise before the answer";
    case TFrameFault::Unplug:
        return "unplug";
    case TFrameFault::Cancel:
        return "cancel";
    }
    return "?";
}

// A kind missing from this list is tried by neither the report nor the tests, even if the enum has
// it.
const std::vector<TFrameFault> &AllFrameFaults() {
    static const std::vector<TFrameFault> all{
        TFrameFault::NoAnswer,  TFrameFault::CorruptHeader, TFrameFault::CorruptPayload,
        TFrameFault::Truncated, TFrameFault::Late,          TFrameFault::Noise,
        TFrameFault::Unplug,    TFrameFault::Cancel};
    return all;
}

std::vector<TStep> CleanPlan(std::uint8_t job) {
    // FaultAtFrame compares the texts with the engine's letter for letter, so their spelling must
    // stay as the engine gives it. With one attempt, a single lost answer ends the job.
    const TStep test{CMD_TEST_DEVICE, 1, ERR_COMMUNICATION, "Device not ack", ERR_CANCELLED,
                     "User Cancle"};
    // A cancel in this step gives the same code and text as a lost answer, unlike in the device
    // test.
    const TStep baud{CMD_SET_BAUD,      1,
                     ERR_COMMUNICATION, "ERROR:SET BAUD RATE",
                     ERR_COMMUNICATION, "ERROR:SET BAUD RATE"};
    const TStep isp{CMD_ISP_CONTROL,   3, ERR_START_ISP, "ERROR: START ISP", ERR_START_ISP,
                    "ERROR: START ISP"};
    std::vector<TStep> plan;
    if (job == JOB_UPDATE_PROGRAM) {
        // Frame 0 is the device test, 1 the programming mode, 2 to 17 the blocks and 18 the
        // closing command.
        plan = {test, isp};
        for (int i = 0; i < 16; ++i)
            plan.push_back({CMD_WRITE_PROGRAM, 3, ERR_COMMUNICATION, "Device not ack",
                            ERR_CANCELLED, "User Cancle"});
        // Same command as frame 1, but with a single attempt and other codes, so the isp step
        // cannot be reused.
        plan.push_back({CMD_ISP_CONTROL, 1, ERR_COMMUNICATION, "Device not ack", ERR_CANCELLED,
                        "User Cancle"});
    } else {
        // Frames 0 to 2 prepare the transfer, 3 to 5 carry the blocks, and 6 is the second rate
        // change.
        plan = {test, baud, isp};
        for (int i = 0; i < 3; ++i)
            plan.push_back({CMD_WRITE_DATA, 3, ERR_COMMUNICATION, "Device not ack", ERR_CANCELLED,
                            "User Cancle"});
        plan.push_back(baud);
    }
    return plan;
}

TTrial CleanRunMatchesPlan(std::uint8_t job) {
    TTrial t;
    TLinkRig rig(false, BaudFor(job));
    const auto data = Pattern(SizeFor(job), 1);
    rig.Prepare(job, data);
    const TJobEnd end = rig.Run(job, &t.Took);
    if (!end.Done)
        return Fail(t, "clean run ended with " + Describe(end));
    const auto plan = CleanPlan(job);
    const auto requests = rig.Dev.Requests();
    // Equal lengths are settled first, so the loop below can index both lists.
    if (requests.size() != plan.size())
        return Fail(t, std::to_string(requests.size()) + " frames, the plan has " +
                           std::to_string(plan.size()));
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (requests[i].Command != plan[i].Command)
            return Fail(t, "frame " + std::to_string(i) + " has another command");
    return t;
}

TTrial FaultAtFrame(std::uint8_t job, std::size_t frame, TFrameFault fault) {
    TTrial t;
    // at() throws for a frame beyond the plan, so callers loop up to the plan's size.
    const TStep step = CleanPlan(job).at(frame);
    TLinkRig rig(false, BaudFor(job), TrialTimings());
    const TMs kWait = Wait(false);
    const auto data = Pattern(SizeFor(job), static_cast<unsigned>(frame) + 3);
    rig.Prepare(job, data);
    // The rule lets this many requests pass and then hits one: frame 2 is the third request. The
    // -1 stands where UnplugAtRandomBlock names a command, so here requests are counted whatever
    // their command.
    const int skip = static_cast<int>(frame);
    switch (fault) {
    case TFrameFault::NoAnswer:
        rig.Dev.AddFault({K::NoAnswer, -1, skip, 1});
        break;
    case TFrameFault::CorruptHeader:
        rig.Dev.AddFault({K::CorruptHeader, -1, skip, 1});
        break;
    case TFrameFault::CorruptPayload:
        rig.Dev.AddFault({K::CorruptPayload, -1, skip, 1});
        break;
    case TFrameFault::Truncated:
        rig.Dev.AddFault({K::Truncated, -1, skip, 1});
        break;
    case TFrameFault::Late:
        // One and a half waits: with a wait of 100 ms the answer comes at 150 ms, after the
        // time-out but before a second wait would be over.
        rig.Dev.AddFault({K::Late, -1, skip, 1, static_cast<int>(kWait.count() * 3 / 2)});
        break;
    case TFrameFault::Noise:
        rig.Dev.AddFault({K::Noise, -1, skip, 1});
        break;
    case TFrameFault::Unplug:
        rig.Dev.AddFault({K::Unplug, -1, skip, 1});
        break;
    case TFrameFault::Cancel:
        // The frame goes unanswered, so the cancel is surely noticed by its own step.
        rig.Dev.AddFault({K::NoAnswer, -1, skip, 1});
        // The handler is copied for each call, so the count lives outside it.
        rig.Dev.SetOnRequest(
            [&rig, frame, seen = std::make_shared<std::size_t>(0)](const sim::TSimRequest &) {
                if ((*seen)++ == frame)
                    rig.E->Cancel();
            });
        break;
    }
    // Taken with the simulator already open and the job not yet started, so a port left open by
    // the job shows as extra.
    const int fds = OpenFds();
    const TJobEnd end = rig.Run(job, &t.Took);
    rig.Dev.SetOnRequest(nullptr);

    // The fault hits one frame only, so a step with three attempts gets through on its retry. A
    // lost answer at update frame 2 recovers, while at frame 0, with one attempt, it ends the job
    // with "Device not ack". Noise must be survived even by a single attempt.
    const bool recovers =
        fault == TFrameFault::Noise ||
        (fault != TFrameFault::Unplug && fault != TFrameFault::Cancel && step.Attempts > 1);
    const std::int32_t code = fault == TFrameFault::Cancel ? step.CancelCode : step.LostCode;
    const char *text = fault == TFrameFault::Cancel ? step.CancelText : step.LostText;
    const std::string where = std::string(JobName(job)) + " frame " + std::to_string(frame) + ", " +
                              FaultName(fault) + ": ";
    // Comes first, since the outcome proves nothing if the fault never struck.
    if (!EachFaultFiredOnce(rig))
        return Fail(t, where + "the fault did not fire");
    if (recovers && !end.Done)
        return Fail(t, where + "expected success after a retry, got " + Describe(end));
    if (!recovers && (end.Done || end.ErrorCode != code || end.ErrorText != text))
        return Fail(t, where + "expected failure " + std::to_string(code) + " \"" + text +
                           "\", got " + Describe(end));
    // A lost step costs its waits; the rest of the job runs at line speed.
    const int waits = fault == TFrameFault::Unplug ? step.Attempts : 1;
    // With a wait of 100 ms, an unplug in a step of three attempts may take 3 * 100 + 1500 = 1800
    // ms.
    if (t.Took > waits * kWait + 1500ms)
        return Fail(t, where + "took " + std::to_string(t.Took.count()) + " ms");
    TTrial checked = CheckCommon(t, rig, job, data, end, fds);
    if (!checked.Passed)
        checked.Why = where + checked.Why;
    // The cancel came from the instrument's thread, which may still be on its way out of it:
    // that thread is stopped before the engine goes, as the engine takes its calls from one
    // thread at a time.
    rig.Pty.reset();
    return checked;
}

TTrial UnplugAtRandomBlock(unsigned seed) {
    TTrial t;
    std::mt19937 rng(seed);
    // Gives 0 to 15, one for each of the image's 16 blocks.
    const std::size_t block = rng() % 16;
    TLinkRig rig(false, 115200, TrialTimings());
    const TMs kWait = Wait(false);
    const auto image = Pattern(std::size_t{16} * 256, seed);
    rig.Prepare(JOB_UPDATE_PROGRAM, image);
    // Frames: device test, rate change, programming mode, then the blocks.
    rig.Dev.AddFault({K::Unplug, CMD_WRITE_PROGRAM, static_cast<int>(block), 1});
    const int fds = OpenFds();
    const TJobEnd end = rig.Run(JOB_UPDATE_PROGRAM, &t.Took);
    const std::string where = "unplug at block " + std::to_string(block) + ": ";
    if (!EachFaultFiredOnce(rig))
        return Fail(t, where + "the unplug did not happen");
    if (end.Done || end.ErrorCode != ERR_COMMUNICATION)
        return Fail(t, where + "expected failure -2, got " + Describe(end));
    const auto requests = rig.Dev.Requests();
    // Measured from the last request the instrument recorded; the check above ensures there is
    // one.
    const auto sinceUnplug = std::chrono::duration_cast<TMs>(end.At - requests.back().Time);
    // A block has three attempts, each costing one wait: with 100 ms waits the limit is 500 ms.
    if (sinceUnplug > 3 * kWait + 200ms)
        return Fail(t, where + "ended " + std::to_string(sinceUnplug.count()) +
                           " ms after the unplug");
    // The table then shows the time from the unplug to the end, not the length of the whole job.
    t.Took = sinceUnplug;
    // An engine still polling a dead port would use more than 20 ms of processor time in these 300
    // ms. The figure covers the whole process, so other busy threads would spoil it.
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(300ms);
    if (CpuSeconds() - cpu0 > 0.02)
        return Fail(t, where + "processor time used after the end");
    // Has to come before the next job, which adds a second end message and replaces the simulator.
    t = CheckCommon(t, rig, JOB_UPDATE_PROGRAM, image, end, fds);
    if (!t.Passed)
        return Fail(t, where + t.Why);
    // Plugged in again, the same engine runs a clean job: nothing of the dead port leaks in.
    rig.Dev.ClearFaults();
    rig.Dev.Reset();
    rig.Pty = std::make_unique<sim::TPtySim>(rig.Dev);
    rig.Req.Settings.PortName = rig.Pty->Path();
    const TJobEnd next = rig.Run(JOB_UPDATE_PROGRAM);
    if (!next.Done || !rig.Holds(JOB_UPDATE_PROGRAM, image))
        return Fail(t, where + "the next job did not succeed: " + Describe(next));
    // Twenty frames: device test, rate change, programming mode, 16 blocks and the closing
    // command. The rate change is there because this rig runs at 115200 baud.
    if (rig.Dev.Requests().front().Command != CMD_TEST_DEVICE ||
        rig.Dev.Requests().size() != 16 + 4)
        return Fail(t, where + "the next job's frames are not a clean run's");
    return t;
}

TTrial CancelAtRandomMoment(bool udp, std::uint8_t job, unsigned seed) {
    TTrial t;
    std::mt19937 rng(seed);
    // The runs around the cancelled one only set it up and check nothing of the waits: they
    // keep the instrument's own, as a shortened one-attempt wait fails a whole job whenever a
    // loaded machine holds a sanitized thread back past it.
    TLinkRig rig(udp, 115200, TLinkTimings{});
    rig.Dev.SetOptions({false, true}); // paced: the job lasts long enough to be hit anywhere
    const auto data = Pattern(job == JOB_UPDATE_PROGRAM ? 16 * 256 : 6 * 256, seed);
    rig.Prepare(job, data);
    const std::string trial =
        std::string(udp ? "udp " : "serial ") + JobName(job) + ", seed " + std::to_string(seed);
    // A clean run first tells how long the job lasts, so the cancel can land anywhere in it;
    // without time-outs its length does not depend on the waits.
    TMs length{};
    const TJobEnd clean = rig.Run(job, &length);
    if (!clean.Done) {
        const auto [command, address] = LastSent(rig.E->TraceLines());
        return Fail(t, trial + ": the clean run ended with " + Describe(clean) + " after " +
                           std::to_string(length.count()) + " ms, last request command " +
                           std::to_string(command) + " address " + std::to_string(address));
    }
    rig.Dev.Reset();
    const auto delay = TMs(rng() % std::max<long long>(1, length.count()));
    rig.E->SetTimings(TrialTimings());
    rig.Start(job);
    std::this_thread::sleep_for(delay);
    const auto cancelAt = std::chrono::steady_clock::now();
    rig.E->Cancel();
    const TJobEnd end = rig.Obs.WaitEnd();
    const std::string where = trial + ", cancel after " + std::to_string(delay.count()) + " ms: ";
    const auto took = std::chrono::duration_cast<TMs>(end.At - cancelAt);
    t.Took = took < 0ms ? 0ms : took;
    const TMs wait = Wait(udp);
    if (took > wait + 100ms)
        return Fail(t, where + "ended " + std::to_string(took.count()) + " ms after the cancel");
    std::this_thread::sleep_for(50ms);
    if (rig.Obs.Ends() != 2) // the clean run and this one
        return Fail(t, where + std::to_string(rig.Obs.Ends()) + " end messages");
    if (end.Done) {
        // The cancel came after the last exchange.
        if (!rig.Holds(job, data))
            return Fail(t, where + "success without the data in place");
    } else {
        // The step that noticed the cancel is the one whose request was sent last.
        const auto [command, address] = LastSent(rig.E->TraceLines());
        const std::int32_t expected = command == CMD_SET_BAUD ? ERR_COMMUNICATION
                                      : command == CMD_ISP_CONTROL && address != ISP_END_PROGRAM
                                          ? ERR_START_ISP
                                          : ERR_CANCELLED;
        if (end.ErrorCode != expected)
            return Fail(t, where + "expected error " + std::to_string(expected) + ", got " +
                               Describe(end));
    }
    // The next job runs normally.
    rig.Dev.Reset();
    rig.Dev.SetOptions({});
    rig.E->SetTimings(TLinkTimings{});
    const TJobEnd next = rig.Run(job);
    if (!next.Done || !rig.Holds(job, data))
        return Fail(t, where + "the next job did not succeed: " + Describe(next));
    return t;
}

TSoakFigures Soak(int jobs) {
    TSoakFigures f;
    TLinkRig rig(false, 9600);
    const auto image = Pattern(std::size_t{4} * 256, 5);
    // Not a multiple of 256, so the download ends in a partial block of 44 bytes.
    const auto file = Pattern(300, 6);
    // One job first, so the figures start with everything allocated once.
    rig.Prepare(JOB_UPDATE_PROGRAM, image);
    rig.Run(JOB_UPDATE_PROGRAM);
    const int fds = OpenFds();
    const int threads = Threads();
    const long rss = ResidentKiB();
    for (int i = 0; i < jobs; ++i) {
        // Updates and downloads alternate, beginning with an update.
        const std::uint8_t job = i % 2 ? JOB_DOWNLOAD_FILES : JOB_UPDATE_PROGRAM;
        rig.Dev.Reset();
        rig.Prepare(job, job == JOB_UPDATE_PROGRAM ? image : file);
        TMs took{};
        const TJobEnd end = rig.Run(job, &took);
        f.Worst = std::max(f.Worst, took);
        ++f.Jobs;
        // A reported success with wrong contents counts as a failure too.
        if (!end.Done || !rig.Holds(job, job == JOB_UPDATE_PROGRAM ? image : file))
            ++f.Failed;
    }
    // Read while the rig still exists, as the first figures were, so its own descriptors and
    // threads cancel out. A result can be negative.
    f.FdGrowth = OpenFds() - fds;
    f.ThreadGrowth = Threads() - threads;
    f.ResidentGrowthKiB = ResidentKiB() - rss;
    return f;
}

} // namespace qx715::test
