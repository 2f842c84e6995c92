// The serial link: our serial layer, read on the job's own thread, and the trace of what it
// receives; the answer is gathered from its chunks by the exchange.
#pragma once

#include "link/trace/Trace.h"
#include "link/transport/Comm.h"
#include "link/transport/Transport.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace qx715 {

class TSerialTransport final : public TTransport {
public:
    // cancelled: the job's cancel flag; once it is set no wait begins (Cancel ends the one in
    // progress).
    TSerialTransport(TComm &comm, TTraceSink &trace, const std::atomic<bool> &cancelled);

    void Open(const TLinkSettings &settings, std::int32_t rate) override;
    // Whatever the port still holds goes into the trace, then the port closes.
    void Close() override;
    // The port's name as the trace holds names: GBK.
    std::string OpenedText() const override {
        return TRACE_OPEN_PREFIX + TraceName(FComm.CommName);
    }
    std::string ClosedText() const override {
        return TRACE_CLOSE_PREFIX + TraceName(FComm.CommName);
    }
    std::string OpenWarning() const override { return FComm.OpenWarning; }

    bool Serial() const override { return true; }
    std::int32_t BaudRate() const override { return FComm.BaudRate(); }
    void SetBaudRate(std::int32_t rate) override { FComm.SetBaudRate(rate); }
    bool RateSupported(std::int32_t rate) override { return FComm.RateSupported(rate); }
    int AttemptWaitMs(int timeout) const override { return timeout; }

    void Send(const std::uint8_t *frame, std::size_t length) override;
    std::size_t Receive(std::uint8_t *buffer, std::size_t size,
                        TLinkClock::time_point deadline) override;
    void FlushTrace() override;
    void Cancel() override;

private:
    void TraceChunk(const std::uint8_t *bytes, std::size_t length);

    TComm &FComm;
    TTraceSink &FTrace;
    const std::atomic<bool> &FCancelled;
    // Chunks received whose trace lines are still to be written, each with its place.
    struct TPendingChunk {
        std::size_t Slot;
        std::chrono::system_clock::time_point At;
        std::size_t Offset, Length; // in FPendingBytes
    };
    std::vector<TPendingChunk> FPending;
    std::vector<std::uint8_t> FPendingBytes;
    std::string FEntryText; // the one being filled in
};

} // namespace qx715
