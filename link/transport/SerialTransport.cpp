// The serial link.
#include "SerialTransport.h"

#include "Trace.h"

#include <cstring>
#include <thread>

namespace qx715 {

TSerialTransport::TSerialTransport(TComm &comm, TTraceSink &trace,
                                   const std::atomic<bool> &cancelled)
    : FComm(comm), FTrace(trace), FCancelled(cancelled) {}

void TSerialTransport::Open(const TLinkSettings &settings, std::int32_t rate) {
    FComm.CommName = settings.PortName;
    FComm.SetBaudRate(rate);
    FComm.StartComm();
    FRx = TRxState();
}

void TSerialTransport::Close() {
    // What came behind the last answer still belongs in this job's trace.
    DropPending();
    FlushTrace();
    FComm.StopComm();
}

namespace {

std::size_t ReceiveTextSize(std::size_t length) {
    return sizeof TRACE_RECEIVE_PREFIX - 1 + std::to_string(length).size() +
           sizeof TRACE_RECEIVE_SUFFIX - 1 + TRACE_TIMESTAMP_SIZE + 2 + HexDumpTextSize(length);
}

} // namespace

void TSerialTransport::TraceChunk(const std::uint8_t *bytes, std::size_t length) {
    if (!FTrace.Tracing())
        return;
    // Only the bytes and the time are kept now; the text comes after the next request.
    if (FPending.capacity() == 0) {
        FPending.reserve(64);
        FPendingBytes.reserve(RX_BUFFER_SIZE);
    }
    FPending.push_back({FTrace.HoldTrace(ReceiveTextSize(length)), std::chrono::system_clock::now(),
                        FPendingBytes.size(), length});
    FPendingBytes.insert(FPendingBytes.end(), bytes, bytes + length);
}

void TSerialTransport::FlushTrace() {
    for (const TPendingChunk &chunk : FPending) {
        std::string text = TRACE_RECEIVE_PREFIX + std::to_string(chunk.Length) +
                           TRACE_RECEIVE_SUFFIX + TraceTimestampAt(chunk.At) + "\r\n";
        AppendHexDumpText(text, FPendingBytes.data() + chunk.Offset, chunk.Length);
        FTrace.FillTrace(chunk.Slot, text);
    }
    FPending.clear();
    FPendingBytes.clear();
}

std::size_t TSerialTransport::ReadChunk(TLinkClock::time_point deadline) {
    const std::size_t n = FComm.ReadCommData(FChunk.data(), FChunk.size(), deadline);
    if (n > 0)
        TraceChunk(FChunk.data(), n);
    return n;
}

void TSerialTransport::DropPending() {
    while (ReadChunk(TLinkClock::now()) > 0) {
    }
    FRx.FRxCount = 0;
    FRx.FRxExpected = 0;
}

void TSerialTransport::Send(const std::uint8_t *frame, std::size_t length) {
    // A port that is not open takes nothing; the attempt then runs into its time-out.
    (void)FComm.WriteCommData(frame, length);
}

bool TSerialTransport::CommReceiveData(const std::uint8_t *bytes, std::size_t length,
                                       TAnswerJudge &judge, TAnswerFrame &answer) {
    if (!GatherChunk(FRx, bytes, length))
        return false;
    answer = GatheredAnswer(FRx);
    if (judge.Take(answer))
        return true;
    // A stale answer is dropped like one with a failed check, but what came behind it in the
    // same chunk may be the awaited answer: gather that again.
    std::uint8_t behind[RX_BUFFER_SIZE];
    const std::size_t used = GatheredAnswerSize(FRx);
    const std::size_t count = FRx.FRxCount > static_cast<std::int32_t>(used)
                                  ? static_cast<std::size_t>(FRx.FRxCount) - used
                                  : 0;
    std::memcpy(behind, FRx.FRxBuf + used, count);
    FRx.FRxCount = 0;
    FRx.FRxExpected = 0;
    return count > 0 && CommReceiveData(behind, count, judge, answer);
}

TAnswerWait TSerialTransport::WaitAnswer(int timeout, TAnswerJudge &judge, TAnswerFrame &answer) {
    if (timeout == 0) {
        // Counts as answered at once, with whatever the send left: nothing.
        answer = TAnswerFrame();
        return TAnswerWait::Answered;
    }
    const auto deadline = TLinkClock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        if (FCancelled)
            return TAnswerWait::Abandoned;
        const std::size_t n = ReadChunk(deadline);
        if (FCancelled)
            return TAnswerWait::Abandoned;
        if (n > 0) {
            if (CommReceiveData(FChunk.data(), n, judge, answer))
                return TAnswerWait::Answered;
            continue;
        }
        const auto now = TLinkClock::now();
        if (now >= deadline)
            return TAnswerWait::TimedOut;
        // Only a port that is not open returns early: sit out the wait without spinning.
        std::this_thread::sleep_for(
            std::min<TLinkClock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
}

void TSerialTransport::Listen(TLinkClock::time_point until) {
    while (!FCancelled && TLinkClock::now() < until) {
        if (ReadChunk(until) == 0 && TLinkClock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FRx.FRxCount = 0;
    FRx.FRxExpected = 0;
}

void TSerialTransport::Cancel() {
    FComm.StopComm();
}

} // namespace qx715
