// One request/answer exchange: Transact with its attempts, SendFrame, and the answer assembly
// of CommReceiveData on the transport's I/O thread. FRxLock keeps the I/O thread's gathering
// and tracing apart from SendFrame's reset and the worker's trace lines.
#include "CommThread.h"

#include "Trace.h"

#include <algorithm>
#include <cstring>

namespace qx715 {

namespace {

#ifdef QX715_BENCH_NO_TRACE
// Only the bench builds this: the request and answer lines are left out, to weigh their cost.
constexpr bool TRACE_EXCHANGE = false;
#else
constexpr bool TRACE_EXCHANGE = true;
#endif

} // namespace

void TCommThread::AddTrace(const std::string &text) {
    if (!FTraceOn)
        return;
    std::lock_guard<std::mutex> lock(FRxLock);
    FTrace.Add(text);
}

void TCommThread::TraceHex(const std::uint8_t *bytes, std::size_t count) {
    if (!FTraceOn)
        return;
    std::lock_guard<std::mutex> lock(FRxLock);
    FTrace.AddHexDump(bytes, count);
}

std::int32_t TCommThread::Transact(std::uint16_t command, std::uint32_t address,
                                   std::uint8_t *buffer, std::size_t capacity, std::size_t length,
                                   int attempts, int timeout) {
    FErrorCode = ERR_NONE;
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    // The UDP datagram carries the payload too, without the serial link's check byte.
    const std::size_t frameLength =
        BuildRequest(frame, command, address, buffer, length, !FNetMode);

    bool answered = false;
    std::int32_t result = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (attempt > 1)
            FNotify.CommRetry(command, address, attempt);
        SendFrame(frame, frameLength);
        if (FNetMode) {
            std::uint8_t datagram[RX_BUFFER_SIZE];
            const std::size_t got =
                FUdp->ReceiveBuffer(datagram, sizeof datagram, UDP_RECEIVE_TIMEOUT_MS);
            if (got >= FRAME_HEADER_SIZE && datagram[0] == FRAME_START &&
                datagram[1] == FRAME_MARKER) {
                // Never move more than the datagram holds or the caller's buffer takes.
                const std::size_t n = std::min<std::size_t>(
                    {GetLe16(datagram + 8), got - FRAME_HEADER_SIZE, capacity});
                std::memcpy(buffer, datagram + FRAME_HEADER_SIZE, n);
                result = static_cast<std::int32_t>(n);
                answered = true;
            }
        } else if (timeout == 0) {
            std::lock_guard<std::mutex> lock(FRxLock);
            result = FRx.FRxExpected;
            answered = true;
        } else {
            const TWaitResult wait = FRxEvent.WaitFor(timeout, &FCancelled);
            if (wait == TWaitResult::wrSignaled) {
                std::lock_guard<std::mutex> lock(FRxLock);
                // An answer longer than the caller's buffer is cut to its capacity.
                const std::size_t n = std::min(static_cast<std::size_t>(FRx.FRxExpected), capacity);
                std::memcpy(buffer, FRx.FRxBuf + FRAME_HEADER_SIZE, n);
                result = static_cast<std::int32_t>(n);
                answered = true;
            } else if (wait != TWaitResult::wrTimeout) {
                break;
            }
        }
        if (FCancelled || answered)
            break;
    }
    if (FCancelled) {
        FErrorCode = ERR_CANCELLED;
        throw EUserCancelException("User Cancle");
    }
    if (!answered) {
        FErrorCode = ERR_COMMUNICATION;
        throw ECommunicationException("Device not ack");
    }
    return result;
}

void TCommThread::SendFrame(const std::uint8_t *frame, std::size_t length) {
    const bool trace = TRACE_EXCHANGE && FTraceOn;
    std::string lines;
    std::size_t slot = 0;
    {
        std::lock_guard<std::mutex> lock(FRxLock);
        // Whatever was gathered or accepted for an earlier request is dropped before the new
        // request goes out, so a late answer cannot end the new wait.
        FRx.FRxExpected = 0;
        FRx.FRxCount = 0;
        FRxEvent.ResetEvent();
        if (trace) {
            // The request's dump is written once it has gone, not on the turnaround; its place
            // is taken now, so the answer's lines still come after it.
            lines = TRACE_SEND_PREFIX + std::to_string(length) + TRACE_SEND_SUFFIX +
                    TraceTimestamp() + "\r\n";
            slot = FTrace.Hold(lines.size() + HexDumpTextSize(length));
        }
    }
    auto writeLines = [&] {
        if (!trace)
            return;
        AppendHexDumpText(lines, frame, length);
        std::lock_guard<std::mutex> lock(FRxLock);
        FTrace.Fill(slot, lines);
    };
    try {
        if (FNetMode)
            FUdp->SendBuffer(frame, length);
        else
            FComm->WriteCommData(frame, length);
    } catch (...) {
        writeLines();
        throw;
    }
    writeLines();
}

void TCommThread::CommReceiveData(const std::uint8_t *bytes, std::size_t length) {
    if (FJob == 0)
        return;
    std::lock_guard<std::mutex> lock(FRxLock);
    // The worker is woken before the lines are written, so it wakes up while they are; it
    // needs this lock to take the answer, so no line of its own can come before them.
    if (GatherChunk(FRx, bytes, length))
        FRxEvent.SetEvent();
    if (TRACE_EXCHANGE && FTraceOn) {
        FTrace.Add("RECEIVE " + std::to_string(length) + " BYTES" + TraceTimestamp());
        FTrace.AddHexDump(bytes, length);
    }
}

} // namespace qx715
