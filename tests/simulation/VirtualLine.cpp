// The simulated line.
#include "VirtualLine.h"

#include "link/protocol/Frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qx715::simulation {

namespace {

using namespace std::chrono;
using sim::TSimAnswer;

// Stands in for the line between the engine and the instrument, on a clock that moves when the
// engine waits and by ten seconds at each Reset. A write goes to ToolWrites, which feeds the
// simulated device at once, works out when its answers would arrive, applies the faults planned
// for that send and queues deliveries by due time. A read goes to ToolReads, which moves the clock
// to the earliest delivery, or to the deadline when none is due. Port and UDP client keep little
// state of their own: queue, clock and records belong to the TVirtualWorld. Reset comes before a
// job, since it sets transport, wait and plan.
constexpr microseconds DEVICE_TURNAROUND{100};
constexpr microseconds UDP_LATENCY{40};
// The earlier job's request whose answer comes late, and the one before it.
constexpr std::uint32_t EARLIER_BLOCK = 0x1000;

struct TFaultInfo {
    const char *Name;
    // Counted in response waits from the moment the request was sent, not from when the answer
    // would have come; 0 leaves the answer at its normal time.
    double Late;
    // When copies of the answer come after it, in waits (negative: none), and how many.
    double CopyAfter;
    // This count alone decides whether copies are sent; CopyAfter is not read when it is 0.
    int Copies;
};
constexpr double ONE_MS = -2; // a copy 1 ms after, whatever the wait
// Rows are found by casting TFault to an index, so they must stand in the enum's order. The
// assertion below checks just the number of rows; two swapped rows would still compile.
constexpr TFaultInfo FAULTS[] = {
    {"lost", 0, 0, 0},
    {"answer-lost", 0, 0, 0},
    {"bad-header", 0, 0, 0},
    {"bad-payload", 0, 0, 0},
    {"cut", 0, 0, 0},
    {"noise", 0, 0, 0},
    {"late0.2", 0.2, 0, 0},
    {"late0.6", 0.6, 0, 0},
    {"late1.1", 1.1, 0, 0},
    {"late1.6", 1.6, 0, 0},
    {"late2.6", 2.6, 0, 0},
    {"late3.6", 3.6, 0, 0},
    {"twice1ms", 0, ONE_MS, 1},
    {"twice0.5", 0, 0.5, 1},
    {"twice1.5", 0, 1.5, 1},
    {"earlier-job", 0, 0, 0},
    {"late1.1twice", 1.1, ONE_MS, 1},
    {"late2.6twice", 2.6, ONE_MS, 1},
    {"late5", 5, 0, 0},
    {"thrice1ms", 0, ONE_MS, 2},
};
static_assert(std::size(FAULTS) == static_cast<std::size_t>(TFault::COUNT));

// Ten bit times per byte, as with one start and one stop bit, rounded down to whole microseconds:
// 12 bytes at 9600 baud take 120'000'000 / 9600 = 12500. The product is 64-bit because 215 bytes
// would already overflow 32 bits. The rate must not be 0.
microseconds LineTime(std::size_t bytes, std::int32_t baud) {
    return microseconds(static_cast<std::int64_t>(bytes) * 10'000'000 / baud);
}

class TVirtualComm final : public TComm {
public:
    explicit TVirtualComm(TVirtualWorld &world) : FWorld(world) {}
    void StartComm() override { FOpen = true; }
    void StopComm() override { FOpen = false; }
    bool WriteCommData(const std::uint8_t *bytes, std::size_t length) override {
        // True means just that the bytes went onto the line; a request the plan loses still
        // reports success.
        if (!FOpen || length == 0)
            return false;
        FWorld.ToolWrites(bytes, length, FBaud);
        return true;
    }
    std::size_t ReadCommData(std::uint8_t *buffer, std::size_t size,
                             TLinkClock::time_point deadline) override {
        // A closed port returns 0 at once and leaves the clock alone, whereas an open one with
        // nothing due runs the clock to the deadline.
        return FOpen ? FWorld.ToolReads(buffer, size, deadline, FBaud) : 0;
    }
    std::int32_t BaudRate() const override { return FBaud; }
    // Changes the tool's side alone. Answers already queued keep the rate they were sent at, so
    // ToolReads drops those that no longer match.
    void SetBaudRate(std::int32_t rate) override { FBaud = rate; }

private:
    TVirtualWorld &FWorld;
    bool FOpen = false;
    std::int32_t FBaud = LINK_OPEN_BAUD;
};

class TVirtualUdp final : public TUdpClient {
public:
    explicit TVirtualUdp(TVirtualWorld &world) : FWorld(world) {}
    void SetActive(bool active) override { FActive = active; }
    bool Active() const override { return FActive; }
    void SendBuffer(const std::uint8_t *bytes, std::size_t length) override {
        // The 0 stands in for a baud rate and goes unused as long as the world was Reset for UDP;
        // on a serial world LineTime would divide by it.
        FWorld.ToolWrites(bytes, length, 0);
    }
    std::size_t ReceiveBuffer(std::uint8_t *buffer, std::size_t size, int ms) override {
        return ReceiveUntil(buffer, size, FWorld.Now() + milliseconds(ms));
    }
    std::size_t ReceiveUntil(std::uint8_t *buffer, std::size_t size,
                             TLinkClock::time_point deadline) override {
        return FActive ? FWorld.ToolReads(buffer, size, deadline, 0) : 0;
    }

private:
    TVirtualWorld &FWorld;
    bool FActive = false;
};

} // namespace

const char *FaultName(TFault fault) {
    return FAULTS[static_cast<int>(fault)].Name;
}

// Leaves fault untouched when no row has the name.
bool FaultFromName(const std::string &name, TFault &fault) {
    for (int i = 0; i < static_cast<int>(TFault::COUNT); ++i) {
        if (name == FAULTS[i].Name) {
            fault = static_cast<TFault>(i);
            return true;
        }
    }
    return false;
}

double LateWaits(TFault fault) {
    return FAULTS[static_cast<int>(fault)].Late;
}

bool Repeats(TFault fault) {
    return FAULTS[static_cast<int>(fault)].Copies > 0;
}

TVirtualWorld::TVirtualWorld() = default;

// The port keeps a reference to this world, so the world must outlive it; the same holds for the
// client from MakeUdp.
std::unique_ptr<TComm> TVirtualWorld::MakeComm() {
    return std::make_unique<TVirtualComm>(*this);
}

std::unique_ptr<TUdpClient> TVirtualWorld::MakeUdp() {
    return std::make_unique<TVirtualUdp>(*this);
}

void TVirtualWorld::Reset(bool udp, sim::TSimEcho echo, int waitMs,
                          std::vector<TPlannedFault> faults) {
    FUdp = udp;
    FWait = milliseconds(waitMs);
    FDev.Reset();
    sim::TSimOptions options;
    options.Echo = echo;
    FDev.SetOptions(options);
    // Time goes on from job to job, as it would.
    FStart = FNow = FNow + seconds(10);
    FToolTxFree = FDevTxFree = FNow;
    // Answers still queued from the last job go, or they would be delivered in this one. The
    // KeepLog and KeepView settings stay as they were.
    FToTool.clear();
    FFaults = std::move(faults);
    FSends.clear();
    FArrivals.clear();
    FView.clear();
    FFired = 0;
    FLog.clear();
    for (const TPlannedFault &f : FFaults)
        if (f.Fault == TFault::EarlierJob)
            FDev.SetPrevious(CMD_WRITE_PROGRAM, EARLIER_BLOCK);
}

void TVirtualWorld::SleepUntil(TLinkClock::time_point until) {
    // A time already past changes nothing, so the clock does not run backwards.
    FNow = std::max(FNow, until);
}

double TVirtualWorld::Seconds(TTime t) const {
    return duration<double>(t - FStart).count();
}

void TVirtualWorld::Note(const std::string &line) {
    if (FKeepLog)
        FLog.push_back(line);
}

void TVirtualWorld::See(bool sent, const std::uint8_t *bytes, std::size_t length) {
    if (!FKeepView)
        return;
    TToolEvent e;
    e.Sent = sent;
    e.Bytes.assign(bytes, bytes + length);
    e.Sends = static_cast<int>(FSends.size());
    e.LinePassed = static_cast<int>(
        std::count_if(FArrivals.begin(), FArrivals.end(), [this](TTime t) { return t <= FNow; }));
    // Measured from the newest send, whichever request the bytes answer. With a wait of 100 ms and
    // sends at 0 and 150 ms, the first request's answer delivered at 240 ms counts as in the wait.
    e.InWait = !sent && !FSends.empty() && FNow - FSends.back().At <= FWait;
    FView.push_back(std::move(e));
}

// Deliveries due at the same instant come out in the order they were scheduled, since a multimap
// keeps equal keys in insertion order.
void TVirtualWorld::Schedule(TTime at, TDelivery delivery) {
    if (FKeepLog) {
        char text[160];
        std::snprintf(text, sizeof text, "%9.6f  answer to send %d due (%zu bytes%s)", Seconds(at),
                      delivery.Send, delivery.Bytes.size(), delivery.Valid ? "" : ", damaged");
        Note(text);
    }
    FToTool.emplace(at, std::move(delivery));
}

void TVirtualWorld::ToolWrites(const std::uint8_t *bytes, std::size_t length,
                               std::int32_t toolBaud) {
    // Taken before the record is appended, so the job's first request is 0, as TPlannedFault
    // counts.
    const int index = static_cast<int>(FSends.size());
    TSendRecord record;
    record.At = FNow;
    // A shorter write is still sent and recorded, with command and address left at 0.
    if (length >= FRAME_HEADER_SIZE) {
        record.Command = GetLe16(bytes + 2);
        record.Address = GetLe32(bytes + 4);
    }
    bool hit[static_cast<int>(TFault::COUNT)] = {};
    // Several faults may hit one send and act together. A fault planned twice for the same send
    // sets one flag but counts twice in FFired.
    for (const TPlannedFault &f : FFaults) {
        if (f.Send == index) {
            hit[static_cast<int>(f.Fault)] = true;
            ++FFired;
        }
    }
    auto has = [&hit](TFault f) { return hit[static_cast<int>(f)]; };
    // The request's last byte reaches the instrument.
    TTime arrival = FNow + UDP_LATENCY;
    if (!FUdp) {
        // A write waits for the bytes before it to leave. After 12 bytes at 9600 baud sent at 0, a
        // write at 5 ms starts on the line at 12.5 ms.
        const TTime start = std::max(FNow, FToolTxFree);
        arrival = start + LineTime(length, toolBaud);
        FToolTxFree = arrival;
    }
    // Comes before this request is added to FArrivals and FSends, so the event counts just the
    // requests before it.
    See(true, bytes, length);
    FArrivals.push_back(arrival);
    if (FKeepLog) {
        char text[160];
        std::snprintf(text, sizeof text, "%9.6f  send %d: command %02X address %08X, %zu bytes%s",
                      Seconds(FNow), index, record.Command, record.Address, length,
                      has(TFault::RequestLost) ? " (lost)" : "");
        Note(text);
    }
    // A throwaway device makes the stale answer, so the job's own device does not see these two
    // requests. This runs before the lost-request check, so the stale answer comes even when the
    // request itself is lost.
    if (has(TFault::EarlierJob)) {
        // What the instrument sent for the earlier job's block, late.
        sim::TSimDevice earlier;
        earlier.SetOptions(FDev.Options());
        std::uint8_t frame[FRAME_BUFFER_SIZE];
        std::uint8_t block[BLOCK_SIZE] = {};
        const std::size_t isp =
            BuildRequest(frame, CMD_ISP_CONTROL, ISP_PROGRAM, nullptr, 0, !FUdp);
        if (FUdp)
            earlier.FeedDatagram(frame, isp);
        else
            earlier.FeedSerial(frame, isp);
        // One block behind the previous write that Reset gives the job's own device: here
        // EARLIER_BLOCK is the block about to be written, there it is already done.
        earlier.SetPrevious(CMD_WRITE_PROGRAM, EARLIER_BLOCK - BLOCK_SIZE);
        const std::size_t n =
            BuildRequest(frame, CMD_WRITE_PROGRAM, EARLIER_BLOCK, block, BLOCK_SIZE, !FUdp);
        std::optional<TSimAnswer> answer;
        if (FUdp) {
            answer = earlier.FeedDatagram(frame, n);
        } else {
            auto answers = earlier.FeedSerial(frame, n);
            if (!answers.empty())
                answer = std::move(answers.front());
        }
        if (answer) {
            TDelivery d;
            d.Bytes = answer->Frame;
            d.Baud = toolBaud;
            d.Valid = true;
            Schedule(FNow + (FUdp ? microseconds(20) : milliseconds(1)), std::move(d));
        }
    }
    // The record is kept with Received false, so later sends keep their numbers. The line time and
    // the arrival entry already stand.
    if (has(TFault::RequestLost)) {
        FSends.push_back(record);
        return;
    }
    // At another rate than the instrument's, the request arrives as garbage.
    std::vector<TSimAnswer> answers;
    if (FUdp) {
        if (auto a = FDev.FeedDatagram(bytes, length))
            answers.push_back(std::move(*a));
        record.Received = true;
    } else if (toolBaud == FDev.Baud()) {
        answers = FDev.FeedSerial(bytes, length, toolBaud);
        record.Received = true;
    }
    for (TSimAnswer &answer : answers) {
        // The device has acted on the request by now, unlike with RequestLost, where it was not
        // fed at all.
        if (has(TFault::AnswerLost) || answer.Frame.size() < FRAME_HEADER_SIZE)
            continue;
        TDelivery d;
        d.Bytes = std::move(answer.Frame);
        d.Baud = answer.Baud;
        d.Send = index;
        d.Valid = true;
        const std::size_t m = GetLe16(d.Bytes.data() + 8);
        // An answer without payload takes the header damage instead, so BadPayload still spoils
        // it. One condition serves both faults because flipping the same byte twice would restore
        // it.
        if (has(TFault::BadHeader) || (has(TFault::BadPayload) && m == 0)) {
            d.Bytes[10] ^= 0x5A;
            d.Valid = false;
        }
        if (has(TFault::BadPayload) && m > 0) {
            d.Bytes[FUdp ? FRAME_HEADER_SIZE : d.Bytes.size() - 1] ^= 0x5A;
            d.Valid = false;
        }
        if (has(TFault::CutShort)) {
            d.Bytes.resize(sim::SIM_TRUNCATED_SIZE);
            d.Valid = false;
        }
        // Counted after the cut and before noise is added: a 7-byte remnant at 9600 baud takes
        // 7291 microseconds, and noise takes no line time.
        const std::size_t bytesOut = d.Bytes.size();
        TTime done = arrival + DEVICE_TURNAROUND + UDP_LATENCY;
        if (!FUdp) {
            // The answer starts after the turnaround, or once the instrument has finished sending
            // the answers before it.
            const TTime start = std::max(arrival + DEVICE_TURNAROUND, FDevTxFree);
            done = start + LineTime(bytesOut, d.Baud);
        }
        TTime at = done;
        bool late = false;
        for (int f = 0; f < static_cast<int>(TFault::COUNT); ++f) {
            if (hit[f] && LateWaits(static_cast<TFault>(f)) > 0) {
                // Lateness can only push an answer back. With a wait of 100 ms, late0.2 is due 20
                // ms after the send, but an answer whose last byte comes at 30 ms stays at 30. Of
                // several late faults the longest wins.
                const auto due = record.At + duration_cast<microseconds>(
                                                 FWait * LateWaits(static_cast<TFault>(f)));
                at = std::max(at, due);
                late = true;
            }
        }
        // A late answer does not hold back the ones behind it.
        if (!FUdp && !late)
            FDevTxFree = done;
        // Damaged answers are passed over, and the time includes any lateness. Noise does not
        // count as damage, since the frame behind it is whole.
        if (d.Valid && record.FirstValidAnswer < 0)
            record.FirstValidAnswer = duration<double>(at - record.At).count();
        // A UDP client gets the noise as a datagram of its own, 1 microsecond earlier; on serial
        // it leads the same chunk, and so is in the copies too.
        if (has(TFault::Noise)) {
            TDelivery noise;
            noise.Bytes.assign(std::begin(sim::SIM_NOISE), std::end(sim::SIM_NOISE));
            noise.Baud = d.Baud;
            if (FUdp)
                Schedule(at - microseconds(1), std::move(noise));
            else
                d.Bytes.insert(d.Bytes.begin(), noise.Bytes.begin(), noise.Bytes.end());
        }
        // Every repeating fault on the request adds its copies; each copy is one of the one
        // before it, so a copy of a copy comes as far after the first copy.
        for (int f = 0; f < static_cast<int>(TFault::COUNT); ++f) {
            const TFaultInfo &info = FAULTS[f];
            if (!hit[f] || info.Copies == 0)
                continue;
            // For a wait of 100 ms, twice0.5 gives a step of 50 ms, and thrice1ms puts copies 1
            // and 2 ms after the answer.
            const microseconds step = info.CopyAfter == ONE_MS
                                          ? milliseconds(1)
                                          : duration_cast<microseconds>(FWait * info.CopyAfter);
            for (int n = 1; n <= info.Copies; ++n)
                Schedule(at + step * n, d);
        }
        // Must follow the copies, since it moves the answer out of d. Due times, not the order of
        // these calls, put the answer ahead of them.
        Schedule(at, std::move(d));
    }
    FSends.push_back(record);
}

std::size_t TVirtualWorld::ToolReads(std::uint8_t *buffer, std::size_t size, TTime deadline,
                                     std::int32_t toolBaud) {
    for (;;) {
        const auto next = FToTool.begin();
        // A deadline already past counts as now, so a read still gets what is due but does not
        // wait.
        if (next == FToTool.end() || next->first > std::max(deadline, FNow)) {
            FNow = std::max(FNow, deadline);
            return 0;
        }
        FNow = std::max(FNow, next->first);
        TDelivery d = std::move(next->second);
        // Copied out because the erase below ends the life of the entry that next points to.
        const TTime at = next->first;
        FToTool.erase(next);
        // Bytes sent at another rate than the port's arrive as nothing usable.
        if (!FUdp && d.Baud != toolBaud) {
            Note("          (arrives at another rate: lost)");
            continue;
        }
        const std::size_t n = std::min(size, d.Bytes.size());
        std::memcpy(buffer, d.Bytes.data(), n);
        See(false, buffer, n);
        // What did not fit goes back under its old due time, so a later read gets it without
        // waiting.
        if (n < d.Bytes.size()) {
            d.Bytes.erase(d.Bytes.begin(), d.Bytes.begin() + static_cast<std::ptrdiff_t>(n));
            FToTool.emplace(at, std::move(d));
        }
        if (FKeepLog) {
            char text[80];
            std::snprintf(text, sizeof text, "%9.6f  delivered %zu bytes", Seconds(FNow), n);
            Note(text);
        }
        return n;
    }
}

} // namespace qx715::simulation
