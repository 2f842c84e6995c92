// One simulated job: the real engine, its jobs and answer rule, on the virtual line against
// the simulated instrument, with a plan of faults. A plan is written as one line of text, so a
// failing one can be run again alone:
//   serial115200 update5 full : 3 lost, 7 late1.1
#pragma once

#include "VirtualLine.h"
#include "link/engine/JobRun.h"
#include "link/transport/SerialTransport.h"
#include "link/transport/UdpTransport.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx715::simulation {

enum class TLinkKind : std::uint8_t { Serial9600, Serial57600, Serial115200, Udp, COUNT };
enum class TJobKind : std::uint8_t { Update1, Update2, Update5, Download3, COUNT };
constexpr int ECHO_KINDS = 7; // sim::TSimEcho's values

struct TConfig {
    TLinkKind Link = TLinkKind::Serial115200;
    TJobKind Job = TJobKind::Update1;
    sim::TSimEcho Echo = sim::TSimEcho::Full;
};

struct TPlan {
    TConfig Config;
    std::vector<TPlannedFault> Faults; // by send, in order
    std::string Origin;                // how a random plan was drawn, to draw it again
    std::string Text() const;
    static std::optional<TPlan> Parse(const std::string &text);
};

const char *LinkName(TLinkKind link);
const char *JobName(TJobKind job);
const char *EchoName(sim::TSimEcho echo);
bool IsUdp(TLinkKind link);
// One attempt's wait on this link, in seconds.
double WaitSeconds(TLinkKind link);

struct TOutcome {
    bool Ok = false;
    std::int32_t Code = 0;
    std::string Text;
    // The instrument holds what the job sent, whole, and is as the job leaves it: an update's
    // program ended after its last block; a serial download's rate back at the opening one.
    bool Holds = false;
    double Seconds = 0; // from the job's start to its end, virtual
    std::vector<TSendRecord> Sends;
    int Fired = 0;
    bool Warned = false; // the job warned that the instrument does not echo every request
    std::vector<std::string> Log;
    // With a trace: its lines' kinds in order (O open, S<length> sent, R received, C closed,
    // other lines whole); a run of received chunks counts once.
    std::vector<std::string> TraceKinds;
    std::vector<TToolEvent> View;
};

// How a plan is run. Bare: the engine takes every answer that passes its checks (the plain
// stop-and-wait rule), for comparisons; the rest keep what the outcome shows of the run.
struct TRunMode {
    bool Bare = false;
    bool Log = false;   // the line's log
    bool Trace = false; // the trace's line kinds
    bool View = false;  // what the tool saw
};

class TSimulator final : public TJobSink {
public:
    TSimulator();
    ~TSimulator() override;
    TOutcome Run(const TPlan &plan, const TRunMode &mode = {});

    void JobEvent(const TJobEvent &event) override;

private:
    TVirtualWorld FWorld;
    std::string FDataFile, FTraceFile;
    TOutcome FOutcome; // the job runs on Run's thread, which the events come on

    // The real job run and links over the virtual port and client; nothing cancels.
    std::atomic<bool> FCancelled{false};
    std::unique_ptr<TComm> FComm = FWorld.MakeComm();
    std::unique_ptr<TUdpClient> FUdp = FWorld.MakeUdp();
    TJobRun FRun{*this, FWorld, FCancelled};
    TSerialTransport FSerialLink{*FComm, FRun.Trace(), FCancelled};
    TUdpTransport FUdpLink{*FUdp, UDP_RECEIVE_TIMEOUT_MS};
};

} // namespace qx715::simulation
