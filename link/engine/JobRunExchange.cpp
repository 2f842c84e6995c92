// One request/answer exchange: Transact with its attempts, SendFrame and CommReceiveData drive
// the exchange state machine with the link and the clock; which answer is the request's is
// the answer rule's to say.
#include "link/engine/JobRun.h"

#include "link/trace/Trace.h"

#include <algorithm>
#include <cstring>

namespace qx715 {

namespace {

constexpr const char *NO_ECHO_WARNING =
    "this instrument's answers do not name every request, so a repeated answer cannot be told "
    "from the next request's; after a retry the link waits for the answers still owed";

} // namespace

void TJobRun::TellNoEcho() {
    if (!FRule.TakeNoEchoNews())
        return;
    AddTrace(TRACE_WARNING_PREFIX + std::string(NO_ECHO_WARNING) + TraceTimestamp());
    FNotify.JobEvent(TJobWarning{TJobWarningKind::jwNoEcho, NO_ECHO_WARNING});
}

std::int32_t TJobRun::Transact(std::uint16_t command, std::uint32_t address, std::uint8_t *buffer,
                               std::size_t capacity, std::size_t length, int attempts,
                               int timeout) {
    FStepCode = ERR_NONE;
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    // The UDP datagram carries the payload too, without the serial link's check byte.
    const std::size_t frameLength =
        BuildRequest(frame, command, address, buffer, length, FLink->Serial());

    TExchangeSetup setup;
    setup.Request = {command, address};
    setup.Attempts = attempts;
    setup.WaitMs = FLink->AttemptWaitMs(timeout);
    setup.Serial = FLink->Serial();
    // A serial time-out of 0 counts as answered as soon as the request has gone.
    setup.Immediate = FLink->Serial() && timeout == 0;
    setup.LineTime = LineTime(frameLength, FLink->BaudRate());
    FExchange.Start(setup);
    bool answered = false;
    std::int32_t result = 0;
    // A cancel is looked at after each wait, as after each attempt: a request whose exchange
    // has begun goes out at least once.
    // The exchange is told the time of the last look at the port, not the time it is asked:
    // a thread held back by a loaded machine would else time out an answer that came in time
    // and waits, unread, in the port.
    TLinkClock::time_point looked = FTime.Now();
    for (;;) {
        const TExchangeAction action = FExchange.Next(looked);
        if (action.Step == TExchangeStep::esAnswered) {
            const TAnswerFrame answer = FExchange.Answer();
            // An answer longer than the caller's buffer is cut to its capacity.
            const std::size_t n = std::min(answer.Length, capacity);
            if (n > 0)
                std::memmove(buffer, answer.Payload, n);
            result = static_cast<std::int32_t>(n);
            answered = true;
            break;
        }
        if (action.Step == TExchangeStep::esNoAnswer)
            break;
        if (action.Step == TExchangeStep::esSend) {
            if (FExchange.SentCount() > 0)
                FNotify.JobEvent(TJobRetry{command, address, FExchange.SentCount() + 1,
                                           FExchange.ResendOnPurpose()});
            SendFrame(frame, frameLength);
            looked = FTime.Now();
            continue;
        }
        looked = CommReceiveData(action.Until);
        if (FCancelled)
            break;
    }
    TellNoEcho();
    // kept letter for letter, as operators know them
    if (FCancelled)
        throw EUserCancelException("User Cancle", ERR_CANCELLED);
    if (!answered)
        throw ECommunicationException("Device not ack", ERR_COMMUNICATION);
    return result;
}

TLinkClock::time_point TJobRun::CommReceiveData(TLinkClock::time_point deadline) {
    const auto before = FTime.Now();
    const std::size_t n = FLink->Receive(FRxChunk, sizeof FRxChunk, deadline);
    const auto now = FTime.Now();
    if (n > 0) {
        FExchange.Received(FRxChunk, n, now);
        // More may have come since the port was read: only the moment before the read is sure.
        return before;
    }
    if (now < deadline && !FCancelled) {
        // Only a link that is not open returns early: sit out the wait without spinning.
        FTime.SleepUntil(std::min(deadline, now + std::chrono::milliseconds(5)));
    }
    return now;
}

void TJobRun::SendFrame(const std::uint8_t *frame, std::size_t length) {
    // Whatever arrived for an earlier request is dropped before the new request goes out, so
    // it cannot be taken for the new answer.
    for (std::size_t n;
         (n = FLink->Receive(FRxChunk, sizeof FRxChunk, TLinkClock::time_point{})) > 0;)
        FExchange.Received(FRxChunk, n, FTime.Now());
    const bool trace = FTraceOn;
    TDumpHead head{TRACE_SEND_PREFIX, TRACE_SEND_SUFFIX, {}};
    std::size_t slot = 0;
    if (trace) {
        // The request's dump is written once it has gone, not on the turnaround; its place is
        // taken now, with the time it went out.
        head.At = std::chrono::system_clock::now();
        slot = FTrace.Hold(DumpEntrySize(head, length));
    }
    auto writeLines = [&] {
        if (!trace)
            return;
        FTrace.FillDumpEntry(slot, head, frame, length);
    };
    const TLinkClock::time_point writeBegan = FTime.Now();
    try {
        FLink->Send(frame, length);
    } catch (...) {
        writeLines();
        FLink->FlushTrace();
        throw;
    }
    FExchange.Sent(FTime.Now(), writeBegan);
    writeLines();
    FLink->FlushTrace();
}

} // namespace qx715
