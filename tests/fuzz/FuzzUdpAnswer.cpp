// Fuzzes the UDP answer handling by running real jobs of the engine, on a virtual clock, over a
// UDP client that hands out fuzzer-chosen datagrams, and compares each job's requests, retries
// and outcome with the exchange state machine stepped by hand through the same datagrams.
// AddressSanitizer watches every answer move, also into the 256-byte buffers of the start of
// programming.
//
// Input: a flags byte (bit 0: a program update of a 300-byte image, two blocks; otherwise a
// download with no files), then datagrams, each a 16-bit little-endian length and that many
// bytes. The n-th receive gets the n-th datagram, and nothing once they are used up.
#include "FuzzInput.h"
#include "link/engine/CommThread.h"
#include "link/engine/Exchange.h"
#include "link/trace/Trace.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qx715;
using namespace qx715::fuzz;

namespace {

using TBytes = std::vector<std::uint8_t>;

// What the engine did with its UDP client; outlives the engine, which owns the client. Its
// clock is the engine's: it moves only when the engine waits with nothing to receive.
struct TUdpLog : TLinkTime {
    TLinkClock::time_point FNow = TLinkClock::time_point{} + std::chrono::hours(1);
    TLinkClock::time_point Now() override { return FNow; }
    void SleepUntil(TLinkClock::time_point until) override { FNow = std::max(FNow, until); }
    std::deque<TBytes> FDatagrams;
    std::vector<TBytes> FSent;
    std::vector<int> FWaits;
    int FActivations = 0;
    bool FActive = false;
    std::string FHost;
    std::int32_t FPort = 0;
};

class TFakeUdp : public TUdpClient {
public:
    explicit TFakeUdp(TUdpLog &log) : FLog(log) {}

    void SetActive(bool active) override {
        if (active && !FLog.FActive) {
            ++FLog.FActivations;
            FLog.FHost = Host;
            FLog.FPort = Port;
        }
        FLog.FActive = active;
    }
    bool Active() const override { return FLog.FActive; }
    void SendBuffer(const std::uint8_t *bytes, std::size_t length) override {
        FLog.FSent.emplace_back(bytes, bytes + length);
    }
    std::size_t ReceiveBuffer(std::uint8_t *buffer, std::size_t size, int milliseconds) override {
        return ReceiveUntil(buffer, size, FLog.FNow + std::chrono::milliseconds(milliseconds));
    }
    // The datagrams come one a receive that waits; none has come before a request goes out.
    std::size_t ReceiveUntil(std::uint8_t *buffer, std::size_t size,
                             std::chrono::steady_clock::time_point deadline) override {
        if (deadline <= FLog.FNow)
            return 0;
        FLog.FWaits.push_back(static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(deadline - FLog.FNow).count()));
        // An empty datagram is no answer: the client waits on, as the real one does.
        while (!FLog.FDatagrams.empty() && FLog.FDatagrams.front().empty())
            FLog.FDatagrams.pop_front();
        if (FLog.FDatagrams.empty()) {
            FLog.FNow = deadline;
            return 0;
        }
        const TBytes datagram = std::move(FLog.FDatagrams.front());
        FLog.FDatagrams.pop_front();
        const std::size_t n = std::min(datagram.size(), size);
        std::copy_n(datagram.begin(), n, buffer);
        return n;
    }

private:
    TUdpLog &FLog;
};

struct TRetry {
    std::uint16_t Command;
    std::uint32_t Address;
    int Attempt;
    bool operator==(const TRetry &) const = default;
};

struct TOutcome {
    bool Done = false;
    std::int32_t ErrorCode = 0;
    std::string ErrorText;
    bool operator==(const TOutcome &) const = default;
};

class TFuzzObserver : public TJobSink {
public:
    std::vector<TRetry> FRetries;
    TOutcome FOutcome;
    int FEnds = 0;

    void JobEvent(const TJobEvent &event) override {
        if (std::holds_alternative<TJobDone>(event)) {
            FOutcome.Done = true;
            Ended();
        } else if (const auto *failed = std::get_if<TJobFailed>(&event)) {
            FOutcome.ErrorCode = failed->ErrorCode;
            FOutcome.ErrorText = failed->Text;
            Ended();
        } else if (const auto *trace = std::get_if<TJobTraceNotSaved>(&event)) {
            Fail("debug.log not saved", trace->Path + ": " + trace->Reason);
        } else if (const auto *retry = std::get_if<TJobRetry>(&event)) {
            FRetries.push_back({retry->Command, retry->Address, retry->Attempt});
        }
    }

    // A job that never ends is a finding as well.
    void WaitEnd() {
        std::unique_lock<std::mutex> lock(FLock);
        if (!FCond.wait_for(lock, std::chrono::seconds(10), [this] { return FEnds > 0; }))
            Fail("the job did not end");
    }

private:
    void Ended() {
        std::lock_guard<std::mutex> lock(FLock);
        ++FEnds;
        FCond.notify_all();
    }

    std::mutex FLock;
    std::condition_variable FCond;
};

// One request/answer exchange as the job issues it.
struct TStep {
    std::uint16_t Command;
    std::uint32_t Address;
    TBytes Payload;
    int Attempts;
    std::size_t Capacity; // of the buffer the answer's payload is moved into
    std::int32_t ErrorCode;
    const char *ErrorText;
    bool DeviceTest;
};

std::vector<TStep> Steps(bool update, const TBytes &image) {
    const TBytes probe(DEVICE_PROBE, DEVICE_PROBE + sizeof DEVICE_PROBE);
    std::vector<TStep> steps{
        {CMD_TEST_DEVICE, 0, probe, 1, RX_BUFFER_SIZE, ERR_COMMUNICATION, "Device not ack", true}};
    steps.push_back({CMD_ISP_CONTROL,
                     update ? ISP_PROGRAM : ISP_DATA,
                     {},
                     3,
                     256,
                     ERR_START_ISP,
                     "ERROR: START ISP",
                     false});
    if (!update)
        return steps;
    for (std::size_t at = 0; at < image.size(); at += BLOCK_SIZE) {
        TBytes block(BLOCK_SIZE, 0xFF);
        std::copy(image.begin() + static_cast<long>(at),
                  image.begin() + static_cast<long>(std::min(at + BLOCK_SIZE, image.size())),
                  block.begin());
        steps.push_back({CMD_WRITE_PROGRAM, static_cast<std::uint32_t>(at), block, 3,
                         RX_BUFFER_SIZE, ERR_COMMUNICATION, "Device not ack", false});
    }
    steps.push_back({CMD_ISP_CONTROL,
                     ISP_END_PROGRAM,
                     {},
                     1,
                     RX_BUFFER_SIZE,
                     ERR_COMMUNICATION,
                     "Device not ack",
                     false});
    return steps;
}

TBytes Request(const TStep &step) {
    TBytes frame(FRAME_BUFFER_SIZE);
    frame.resize(BuildRequest(frame.data(), step.Command, step.Address, step.Payload.data(),
                              step.Payload.size(), false));
    return frame;
}

// The exchange state machine stepped by hand: each wait takes the next datagram, or ends at
// its deadline when there is none; what an answer carries goes to the start of the caller's
// buffer, at most what the buffer takes. The device test then wants "LPC " at the start of a
// buffer that held the probe.
TOutcome Model(const std::vector<TStep> &steps, std::deque<TBytes> datagrams,
               std::vector<TBytes> &sent, std::vector<TRetry> &retries) {
    TLinkClock::time_point now = TLinkClock::time_point{} + std::chrono::hours(1);
    TAnswerRule rule;
    rule.StartJob(now, UDP_RECEIVE_TIMEOUT_MS);
    TExchange exchange(rule);
    for (const TStep &step : steps) {
        TBytes buffer(RX_BUFFER_SIZE, 0);
        std::copy(step.Payload.begin(), step.Payload.end(), buffer.begin());
        TExchangeSetup setup;
        setup.Request = {step.Command, step.Address};
        setup.Attempts = step.Attempts;
        setup.WaitMs = UDP_RECEIVE_TIMEOUT_MS;
        setup.Serial = false;
        exchange.Start(setup);
        bool answered = false;
        for (;;) {
            const TExchangeAction action = exchange.Next(now);
            if (action.Step == TExchangeStep::esAnswered) {
                const TAnswerFrame answer = exchange.Answer();
                const std::size_t n = std::min(answer.Length, step.Capacity);
                std::copy_n(answer.Payload, n, buffer.begin());
                answered = true;
                break;
            }
            if (action.Step == TExchangeStep::esNoAnswer)
                break;
            if (action.Step == TExchangeStep::esSend) {
                if (exchange.SentCount() > 0)
                    retries.push_back({step.Command, step.Address, exchange.SentCount() + 1});
                sent.push_back(Request(step));
                exchange.Sent(now);
                continue;
            }
            if (datagrams.empty()) {
                now = action.Until;
                continue;
            }
            TBytes d = std::move(datagrams.front());
            datagrams.pop_front();
            d.resize(std::min(d.size(), RX_BUFFER_SIZE));
            exchange.Received(d.data(), d.size(), now);
        }
        if (!answered)
            return {false, step.ErrorCode, step.ErrorText};
        // Programming mode entered, the link pauses before it goes on.
        if (step.Command == CMD_ISP_CONTROL && step.Address != ISP_END_PROGRAM)
            now += std::chrono::milliseconds(LINK_PAUSE_MS);
        if (step.DeviceTest && !std::equal(DEVICE_TAG, DEVICE_TAG + 4, buffer.begin()))
            return {false, ERR_TEST_DEVICE, "ERROR: TEST DEVICE"};
    }
    return {true, 0, ""};
}

// debug.log of every job goes to a folder of this process's own.
struct TExeDir {
    std::filesystem::path FPath =
        std::filesystem::temp_directory_path() / ("qx715-fuzz-udp-" + std::to_string(::getpid()));
    TExeDir() { std::filesystem::create_directories(FPath); }
    ~TExeDir() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static TExeDir exeDir;
    TFuzzInput in(data, size);
    const bool update = (in.Byte() & 1) != 0;
    TUdpLog log;
    while (in.Left() > 0)
        log.FDatagrams.push_back(in.Take(in.Le16()));
    TBytes image(300);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);

    std::vector<TBytes> wantSent;
    std::vector<TRetry> wantRetries;
    const TOutcome want = Model(Steps(update, image), log.FDatagrams, wantSent, wantRetries);

    TFuzzObserver observer;
    TJobRequest request;
    request.Job = update ? JOB_UPDATE_PROGRAM : JOB_DOWNLOAD_FILES;
    request.Settings = {NET_PORT_NAME, 57600, "127.0.0.1", 1};
    request.TracePath = (exeDir.FPath / "debug.log").string();
    request.Image = image;
    std::vector<std::string> trace;
    bool releasedAtEnd = false;
    {
        TCommThread engine(observer, nullptr, std::make_unique<TFakeUdp>(log), log);
        engine.StartJob(std::move(request));
        observer.WaitEnd();
        // Looked at before the engine's destructor deactivates the client anyway.
        releasedAtEnd = !log.FActive;
        trace = engine.TraceLines();
    }

    Expect(observer.FEnds == 1, "exactly one end message");
    Expect(observer.FOutcome == want, "job outcome",
           (observer.FOutcome.Done ? std::string("done") : observer.FOutcome.ErrorText) +
               " instead of " + (want.Done ? std::string("done") : want.ErrorText));
    Expect(log.FSent == wantSent, "requests sent",
           std::to_string(log.FSent.size()) + " instead of " + std::to_string(wantSent.size()));
    Expect(observer.FRetries == wantRetries, "retries reported");
    Expect(log.FWaits.size() >= wantSent.size() &&
               std::all_of(log.FWaits.begin(), log.FWaits.end(),
                           [](int ms) { return ms > 0 && ms <= 2 * UDP_RECEIVE_TIMEOUT_MS; }),
           "every request waited for, no wait longer than a listen for an owed answer");
    Expect(log.FActivations == 1 && releasedAtEnd, "client activated once and released");
    Expect(log.FHost == "127.0.0.1" && log.FPort == 1, "peer given to the client");
    const auto sendLines = std::count_if(trace.begin(), trace.end(), [](const std::string &l) {
        return l.starts_with(TRACE_SEND_PREFIX);
    });
    Expect(sendLines == static_cast<long>(wantSent.size()), "one send line per request");
    Expect(std::none_of(trace.begin(), trace.end(),
                        [](const std::string &l) { return l.starts_with("RECEIVE"); }),
           "UDP answers leave no trace line");
    return 0;
}
