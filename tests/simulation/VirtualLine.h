// A simulated line with a virtual clock: the engine's serial port, UDP client and clock, and
// the simulated instrument at the far end. Bytes take their line time, answers come when the
// instrument sends them, and faults hit chosen requests. Only the engine's worker touches it
// while a job runs, and time moves only when the worker waits, so every run is reproducible.
#pragma once

#include "link/transport/Comm.h"
#include "link/transport/LinkTime.h"
#include "link/transport/UdpClient.h"
#include "sim/SimDevice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx715::simulation {

using TTime = TLinkClock::time_point;
using TBytes = std::vector<std::uint8_t>;

enum class TFault : std::uint8_t {
    RequestLost,
    AnswerLost,
    BadHeader,
    BadPayload,
    CutShort, // the answer's first 7 bytes only
    Noise,    // bytes that are no frame before the answer, in the same chunk
    Late02,   // the answer comes 0.2 response waits after its request was sent
    Late06,
    Late11,
    Late16,
    Late26,
    Late36,
    TwiceSoon,   // the answer comes twice, the copy 1 ms after it
    TwiceHalf,   // ... half a wait after it
    TwiceLater,  // ... one and a half waits after it
    EarlierJob,  // an answer to a cancelled earlier job's request comes 1 ms after this request
    Late11Twice, // the answer comes 1.1 waits late, and its copy 1 ms after it
    Late26Twice, // ... 2.6 waits late
    Late5,       // the answer comes 5 waits late, beyond any listening for it
    Thrice,      // the answer, its copy 1 ms after, and a copy of the copy 1 ms after that
    COUNT
};

const char *FaultName(TFault fault);
bool FaultFromName(const std::string &name, TFault &fault);
// How many response waits after its request a late answer comes; 0 for other faults.
double LateWaits(TFault fault);
// Whether the fault sends an answer more than once.
bool Repeats(TFault fault);

// One fault on the request sent n-th in the job (from 0, retries counted).
struct TPlannedFault {
    int Send = 0;
    TFault Fault = TFault::RequestLost;
};

// What one request did on the line.
struct TSendRecord {
    TTime At;
    std::uint16_t Command = 0;
    std::uint32_t Address = 0;
    bool Received = false; // the instrument took it
    // A valid answer to it came back within this many seconds of At; negative: none did.
    double FirstValidAnswer = -1;
};

// What the tool saw of the line: a frame it sent, or bytes delivered to it. Two runs that give
// the same events cannot be told apart by any rule that looks at what came in which wait.
struct TToolEvent {
    bool Sent = false;
    TBytes Bytes;
    int Sends = 0;       // requests sent before it
    int LinePassed = 0;  // of them, those whose last byte had reached the instrument
    bool InWait = false; // delivered within the newest request's wait
    bool operator==(const TToolEvent &) const = default;
};

class TVirtualWorld final : public TLinkTime {
public:
    TVirtualWorld();

    // A fresh instrument and line for the next job.
    void Reset(bool udp, sim::TSimEcho echo, int waitMs, std::vector<TPlannedFault> faults);

    TLinkClock::time_point Now() override { return FNow; }
    void SleepUntil(TLinkClock::time_point until) override;

    std::unique_ptr<TComm> MakeComm();
    std::unique_ptr<TUdpClient> MakeUdp();

    sim::TSimDevice &Device() { return FDev; }
    const std::vector<TSendRecord> &Sends() const { return FSends; }
    const std::vector<TToolEvent> &ToolView() const { return FView; }
    // Faults of the plan that hit a request the job sent.
    int FaultsFired() const { return FFired; }
    TTime Start() const { return FStart; }
    // What happened, line by line, for a rerun of one plan.
    const std::vector<std::string> &Log() const { return FLog; }
    void KeepLog(bool keep) { FKeepLog = keep; }
    void KeepView(bool keep) { FKeepView = keep; }

    // The engine's side, for the virtual port and client.
    void ToolWrites(const std::uint8_t *bytes, std::size_t length, std::int32_t toolBaud);
    // The next delivery due by deadline, into buffer; 0 when none (the clock is then at the
    // deadline). toolBaud: the rate the tool's port is at.
    std::size_t ToolReads(std::uint8_t *buffer, std::size_t size, TTime deadline,
                          std::int32_t toolBaud);

private:
    struct TDelivery {
        TBytes Bytes;
        std::int32_t Baud = 0; // serial: the rate it was sent at
        int Send = -1;         // the request it answers; -1: none of this job's
        bool Valid = false;    // an answer that passes its checks
    };
    void Schedule(TTime at, TDelivery delivery);
    void Note(const std::string &line);
    void See(bool sent, const std::uint8_t *bytes, std::size_t length);
    double Seconds(TTime t) const;

    bool FUdp = false;
    std::chrono::microseconds FWait{};
    sim::TSimDevice FDev;
    TTime FNow{}, FStart{};
    TTime FToolTxFree{}, FDevTxFree{};
    std::multimap<TTime, TDelivery> FToTool;
    std::vector<TPlannedFault> FFaults;
    std::vector<TSendRecord> FSends;
    std::vector<TTime> FArrivals; // when each request's last byte reached the instrument
    std::vector<TToolEvent> FView;
    int FFired = 0;
    bool FKeepLog = false, FKeepView = false;
    std::vector<std::string> FLog;
};

} // namespace qx715::simulation
