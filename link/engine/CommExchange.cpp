// One request/answer exchange: Transact with its attempts and SendFrame. The link gathers
// the answers and the echo rule decides which of them belong to the request; Transact itself
// knows nothing of the transport.
#include "CommThread.h"

#include "Trace.h"

#include <algorithm>
#include <cstring>

namespace qx715 {

namespace {

constexpr const char *NO_ECHO_WARNING =
    "the instrument's answers do not echo the request, so a late answer cannot be told apart "
    "from the next request's; after each retry the link waits one response time for such an "
    "answer before it goes on.";

} // namespace

void TCommThread::AddTrace(std::string_view text) {
    if (!FTraceOn)
        return;
    std::lock_guard<std::mutex> lock(FTraceLock);
    FTrace.Add(text);
}

void TCommThread::TraceHex(const std::uint8_t *bytes, std::size_t count) {
    if (!FTraceOn)
        return;
    std::lock_guard<std::mutex> lock(FTraceLock);
    FTrace.AddHexDump(bytes, count);
}

bool TCommThread::Tracing() const {
    return FTraceOn;
}

std::size_t TCommThread::HoldTrace(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(FTraceLock);
    return FTrace.Hold(bytes);
}

void TCommThread::FillTrace(std::size_t at, std::string_view text) {
    std::lock_guard<std::mutex> lock(FTraceLock);
    FTrace.Fill(at, text);
}

void TCommThread::TellNoEcho() {
    if (!FEcho.TakeNoEchoNews())
        return;
    AddTrace(NO_ECHO_WARNING);
    FNotify.JobEvent(TJobWarning{TJobWarningKind::jwNoEcho, NO_ECHO_WARNING});
}

std::int32_t TCommThread::Transact(std::uint16_t command, std::uint32_t address,
                                   std::uint8_t *buffer, std::size_t capacity, std::size_t length,
                                   int attempts, int timeout) {
    FErrorCode = ERR_NONE;
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    // The UDP datagram carries the payload too, without the serial link's check byte.
    const std::size_t frameLength =
        BuildRequest(frame, command, address, buffer, length, FLink->Serial());

    FEcho.StartExchange(command, address);
    bool answered = false;
    std::int32_t result = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (attempt > 1)
            FNotify.JobEvent(TJobRetry{command, address, attempt});
        FEcho.StartAttempt(attempt, attempt == attempts);
        SendFrame(frame, frameLength);
        TAnswerFrame answer;
        const TAnswerWait wait = FLink->WaitAnswer(timeout, FEcho, answer);
        if (wait == TAnswerWait::Answered) {
            // An answer longer than the caller's buffer is cut to its capacity.
            const std::size_t n = std::min(answer.Length, capacity);
            if (n > 0)
                std::memmove(buffer, answer.Payload, n);
            result = static_cast<std::int32_t>(n);
            answered = true;
        } else {
            FEcho.AttemptUnanswered();
        }
        TellNoEcho();
        if (wait == TAnswerWait::Abandoned || FCancelled || answered)
            break;
    }
    FEcho.EndExchange();
    if (answered && FEcho.NeedsGuard()) {
        // An earlier attempt's answer that comes within one more wait is caught here.
        const int guard = FTimings.GuardMs < 0 ? FLink->AttemptWaitMs(timeout) : FTimings.GuardMs;
        if (guard > 0)
            FGuardUntil = TLinkClock::now() + std::chrono::milliseconds(guard);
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
    if (FGuardUntil != TLinkClock::time_point{}) {
        FLink->Listen(FGuardUntil);
        FGuardUntil = {};
    }
    // Whatever arrived for an earlier request is dropped before the new request goes out, so
    // it cannot be taken for the new answer.
    FLink->DropPending();
    const bool trace = FTraceOn;
    std::string lines;
    std::size_t slot = 0;
    if (trace) {
        // The request's dump is written once it has gone, not on the turnaround; its place is
        // taken now, with the time it went out.
        lines = TRACE_SEND_PREFIX + std::to_string(length) + TRACE_SEND_SUFFIX + TraceTimestamp() +
                "\r\n";
        std::lock_guard<std::mutex> lock(FTraceLock);
        slot = FTrace.Hold(lines.size() + HexDumpTextSize(length));
    }
    auto writeLines = [&] {
        if (!trace)
            return;
        AppendHexDumpText(lines, frame, length);
        std::lock_guard<std::mutex> lock(FTraceLock);
        FTrace.Fill(slot, lines);
    };
    try {
        FLink->Send(frame, length);
    } catch (...) {
        writeLines();
        FLink->FlushTrace();
        throw;
    }
    writeLines();
    FLink->FlushTrace();
}

} // namespace qx715
