// The exchange state machine.
#include "Exchange.h"

#include <algorithm>
#include <cstring>

namespace qx715 {

void TExchange::Start(const TExchangeSetup &setup) {
    FSetup = setup;
    FSent = 0;
    FHeld = false;
    FRx = TRxState();
    FState = setup.Attempts > 0 ? TState::Guard : TState::Failed;
    FRule.StartExchange(setup.Request);
}

TExchangeAction TExchange::Next(TLinkClock::time_point now) {
    switch (FState) {
    case TState::Guard:
        if (const auto until = FRule.GuardUntil(now, FSetup.Serial && FSetup.Attempts == 1);
            until && now < *until)
            return {TExchangeStep::Listen, *until};
        FState = TState::ReadyToSend;
        return {TExchangeStep::Send, {}};
    case TState::ReadyToSend:
        return {TExchangeStep::Send, {}};
    case TState::Waiting:
        if (now < FDeadline)
            return {TExchangeStep::Wait, FDeadline};
        if (FSent < FSetup.Attempts) {
            FState = TState::ReadyToSend;
            return {TExchangeStep::Send, {}};
        }
        // Every attempt is spent: an answer that some pattern took for this request's wins
        // over none.
        if (FHeld) {
            FRule.TakeHeld({FHeldAnswer.Command, FHeldAnswer.Address});
            FTaken = FHeldAnswer;
            FTakenBytes = FHeldBytes;
            FTaken.Payload = FTakenBytes.data();
            FState = TState::Answered;
            return {TExchangeStep::Answered, {}};
        }
        FState = TState::Failed;
        return {TExchangeStep::NoAnswer, {}};
    case TState::Answered:
        return {TExchangeStep::Answered, {}};
    case TState::Failed:
        break;
    }
    return {TExchangeStep::NoAnswer, {}};
}

void TExchange::Sent(TLinkClock::time_point at) {
    ++FSent;
    // Whatever was gathered for an earlier request is dropped with its send.
    FRx.FRxCount = 0;
    FRx.FRxExpected = 0;
    FRule.Sent(at);
    if (FSetup.Immediate) {
        FTaken = TAnswerFrame();
        FState = TState::Answered;
        return;
    }
    FDeadline = at + std::chrono::milliseconds(FSetup.WaitMs);
    FState = TState::Waiting;
}

void TExchange::Keep(const TAnswerFrame &answer, TAnswerFrame &into,
                     std::array<std::uint8_t, RX_BUFFER_SIZE> &buffer) {
    into = answer;
    const std::size_t n = std::min(answer.Length, buffer.size());
    if (n > 0)
        std::memmove(buffer.data(), answer.Payload, n);
    into.Payload = buffer.data();
    into.Length = n;
}

void TExchange::Offer(const TAnswerFrame &answer, TLinkClock::time_point at) {
    const TFields fields{answer.Command, answer.Address};
    // A serial port's nominal rate says nothing of how fast its bytes go (a USB device that
    // only plays a serial port takes none of the line's time), so any of this exchange's
    // requests may be the one answered.
    const int latestSend = FSent - 1;
    if (FState != TState::Waiting) {
        if (FState == TState::Guard || FState == TState::ReadyToSend)
            FRule.EarlyAnswer(fields, at);
        return;
    }
    switch (FRule.Judge(fields, at, FSent >= FSetup.Attempts, latestSend)) {
    case TVerdict::Take:
        Keep(answer, FTaken, FTakenBytes);
        FState = TState::Answered;
        break;
    case TVerdict::Hold:
        Keep(answer, FHeldAnswer, FHeldBytes);
        FHeld = true;
        FNewHold = true;
        break;
    case TVerdict::HoldToEnd:
        if (!FHeld)
            Keep(answer, FHeldAnswer, FHeldBytes);
        FHeld = true;
        break;
    case TVerdict::Drop:
        break;
    }
}

void TExchange::Received(const std::uint8_t *bytes, std::size_t length, TLinkClock::time_point at) {
    if (FState == TState::Answered || FState == TState::Failed)
        return;
    FNewHold = false;
    if (!FSetup.Serial) {
        // A datagram that is no answer is dropped; the attempt waits on.
        TAnswerFrame answer;
        if (AcceptDatagram(bytes, length, answer))
            Offer(answer, at);
    } else {
        // Gathered as the port delivered it; what follows an answer that was not taken, in
        // the same chunk, is gathered again from the start, in a loop.
        std::uint8_t rest[RX_BUFFER_SIZE];
        const std::uint8_t *chunk = bytes;
        std::size_t count = length;
        while (count > 0 && GatherChunk(FRx, chunk, count)) {
            Offer(GatheredAnswer(FRx), at);
            if (FState == TState::Answered)
                return;
            const std::size_t used = GatheredAnswerSize(FRx);
            const auto gathered = static_cast<std::size_t>(FRx.FRxCount);
            count = gathered > used ? gathered - used : 0;
            std::memmove(rest, FRx.FRxBuf + used, count);
            chunk = rest;
            FRx.FRxCount = 0;
            FRx.FRxExpected = 0;
        }
    }
    // An answer the patterns could not agree on: the request goes again at once.
    if (FState == TState::Waiting && FNewHold && FSent < FSetup.Attempts)
        FState = TState::ReadyToSend;
}

TAnswerFrame TExchange::Answer() const {
    return FTaken;
}

} // namespace qx715
