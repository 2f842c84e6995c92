// The device test of the link on its own: a probe job opens the port at 9600 baud, tests the
// device and closes it again (no programming mode, no rate change, no trace).
#include "station/DeviceProbe.h"

#include "link/engine/CommThread.h"
#include "link/protocol/CommTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace qx715 {

// Probes a list of ports side by side. ProbePorts gives each port its own engine and sink and
// starts ProbeRequest's job on all of them before waiting for the first. The engine reports
// through the sink's JobEvent, which keeps the answer payload and the job's end under FLock, while
// WaitResult blocks until that end is there. ProbeOutcome then turns both into a TProbe, which
// ProbeText puts into words.
TJobRequest ProbeRequest(const std::string &port) {
    TJobRequest request;
    request.Job = JOB_PROBE_DEVICE;
    request.Settings.PortName = port;
    request.Settings.BaudRate = LINK_OPEN_BAUD;
    request.TraceOn = false;
    return request;
}

// A job that did not fail counts as the instrument. A failure with neither of the codes tested
// below leaves Result at TProbe's own default; Detail and Cause are filled only when the port
// could not be opened.
TProbe ProbeOutcome(const std::string &port, const TJobEvent &end,
                    std::vector<std::uint8_t> answer) {
    TProbe probe;
    probe.Port = port;
    probe.Answer = std::move(answer);
    const auto *failed = std::get_if<TJobFailed>(&end);
    if (!failed)
        probe.Result = TProbeResult::prInstrument;
    else if (failed->ErrorCode == ERR_TEST_DEVICE)
        probe.Result = TProbeResult::prOther;
    else if (failed->ErrorCode == ERR_OPEN_PORT) {
        probe.Result = TProbeResult::prOpenFailed;
        probe.Detail = failed->Text;
        probe.Cause = failed->Cause.Code;
    }
    return probe;
}

namespace {

// Takes the probe job's end; the job's other events tell a probe nothing.
class TProbeSink : public TJobSink {
public:
    void JobEvent(const TJobEvent &event) override {
        std::lock_guard<std::mutex> lock(FLock);
        if (const auto *answer = std::get_if<TJobDeviceAnswer>(&event))
            FAnswer = answer->Payload;
        else if (std::holds_alternative<TJobDone>(event) ||
                 std::holds_alternative<TJobFailed>(event))
            FEnd = event;
        else
            return;
        FCond.notify_all();
    }
    TProbe WaitResult(const std::string &port) {
        std::unique_lock<std::mutex> lock(FLock);
        // Only FEnd ends the wait: the wake-up after an answer goes back to sleep, and an end that
        // came before this call returns at once. There is no timeout, so this relies on the job
        // ending in TJobDone or TJobFailed.
        FCond.wait(lock, [this] { return FEnd.has_value(); });
        return ProbeOutcome(port, *FEnd, FAnswer);
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    std::optional<TJobEvent> FEnd;
    std::vector<std::uint8_t> FAnswer;
};

struct TPortProbe {
    TProbeSink Sink;
    TCommThread Engine{Sink}; // last: it ends before the sink it calls
};

} // namespace

std::vector<TProbe> ProbePorts(const std::vector<std::string> &ports) {
    // Held by pointer because a mutex cannot be moved and each engine calls the sink it was built
    // with; the vector may grow without shifting either.
    std::vector<std::unique_ptr<TPortProbe>> running;
    for (const std::string &port : ports) {
        running.push_back(std::make_unique<TPortProbe>());
        running.back()->Engine.StartJob(ProbeRequest(port));
    }
    std::vector<TProbe> probes;
    for (std::size_t i = 0; i < ports.size(); ++i)
        probes.push_back(running[i]->Sink.WaitResult(ports[i]));
    return probes;
}

std::string ProbeText(const TProbe &probe) {
    switch (probe.Result) {
    case TProbeResult::prInstrument:
        return "instrument";
    case TProbeResult::prOther:
        return "answered, not the instrument";
    case TProbeResult::prNoAnswer:
        return "no answer";
    case TProbeResult::prOpenFailed:
        return "cannot open: " + probe.Detail;
    }
    return {};
}

} // namespace qx715
