// The exchange state machine.
#include "link/engine/Exchange.h"

#include <algorithm>
#include <cstring>

namespace qx715 {

TLinkClock::duration LineTime(std::size_t bytes, std::int32_t rate) {
    if (rate <= 0)
        return {};
    return std::chrono::duration_cast<TLinkClock::duration>(
        std::chrono::microseconds(static_cast<std::int64_t>(bytes) * 10'000'000 / rate));
}

void TExchange::Start(const TExchangeSetup &setup) {
    FSetup = setup;
    FSent = 0;
    FHeld = false;
    FHeldAny = false;
    FResendOnPurpose = false;
    // The counts alone: the buffer's bytes beyond them are never read, and clearing its 4 KiB
    // on every block would cost more than the rest of the exchange.
    FRx.FRxCount = 0;
    FRx.FRxExpected = 0;
    FState = setup.Attempts > 0 ? TState::stGuard : TState::stFailed;
    FRule.StartExchange(setup.Request);
}

TExchangeAction TExchange::Next(TLinkClock::time_point now) {
    switch (FState) {
    case TState::stGuard:
        if (const auto until = FRule.GuardUntil(now, FSetup.Serial && FSetup.Attempts == 1);
            until && now < *until)
            return {TExchangeStep::esListen, *until};
        FState = TState::stReadyToSend;
        return {TExchangeStep::esSend, {}};
    case TState::stReadyToSend:
        return {TExchangeStep::esSend, {}};
    case TState::stWaiting:
        if (now < FDeadline)
            return {TExchangeStep::esWait, FDeadline};
        FRule.TimedOut();
        if (FSent < FSetup.Attempts) {
            FState = TState::stReadyToSend;
            FResendOnPurpose = false;
            return {TExchangeStep::esSend, {}};
        }
        // Every attempt is spent: an answer that some pattern took for this request's wins
        // over none.
        if (FHeld && (FHeldAny || FRule.LastResort(FHeldOwn, FHeldOffTime))) {
            FRule.TakeHeld({FHeldAnswer.Command, FHeldAnswer.Address});
            FTaken = FHeldAnswer;
            FTakenBytes = FHeldBytes;
            FTaken.Payload = FTakenBytes.data();
            FState = TState::stAnswered;
            return {TExchangeStep::esAnswered, {}};
        }
        FState = TState::stFailed;
        return {TExchangeStep::esNoAnswer, {}};
    case TState::stAnswered:
        return {TExchangeStep::esAnswered, {}};
    case TState::stFailed:
        break;
    }
    return {TExchangeStep::esNoAnswer, {}};
}

void TExchange::Sent(TLinkClock::time_point at, TLinkClock::time_point writeBegan) {
    if (FSent == 0)
        FFirstSent = std::min(at, writeBegan);
    ++FSent;
    // Whatever was gathered for an earlier request is dropped with its send.
    FJunk = false;
    FRx.FRxCount = 0;
    FRx.FRxExpected = 0;
    FRule.Sent(at, FSetup.LineTime);
    if (FSetup.Immediate) {
        FTaken = TAnswerFrame();
        FState = TState::stAnswered;
        return;
    }
    FDeadline = at + std::chrono::milliseconds(FSetup.WaitMs);
    FState = TState::stWaiting;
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
    if (FState != TState::stWaiting) {
        if (FState == TState::stGuard || FState == TState::stReadyToSend)
            FRule.EarlyAnswer(fields, at);
        return;
    }
    const bool early = at < FFirstSent + FSetup.LineTime;
    switch (FRule.Judge(fields, FSent >= FSetup.Attempts, latestSend, early, at)) {
    case TVerdict::vdTake:
        Keep(answer, FTaken, FTakenBytes);
        FState = TState::stAnswered;
        break;
    case TVerdict::vdHold:
        Keep(answer, FHeldAnswer, FHeldBytes);
        FHeldOwn = FRule.HeldOwn();
        FHeldOffTime = FRule.HeldOffTime();
        FHeldAny = false;
        FHeld = true;
        FNewHold = true;
        break;
    case TVerdict::vdHoldToEnd:
        if (!FHeld) {
            Keep(answer, FHeldAnswer, FHeldBytes);
            FHeldAny = true;
        }
        FHeld = true;
        break;
    case TVerdict::vdDrop:
        break;
    }
}

void TExchange::Received(const std::uint8_t *bytes, std::size_t length, TLinkClock::time_point at) {
    if (FState == TState::stAnswered || FState == TState::stFailed)
        return;
    FNewHold = false;
    if (!FSetup.Serial) {
        // A datagram that is no answer is dropped; the attempt waits on. An answer's checks
        // are not made, but one whose header fails them shows a fault of the line, as does a
        // datagram that does not even begin as an answer does: no instrument sends one. One
        // that begins as an answer but is cut short shows one only when the attempt's own
        // answer then comes: else it was that answer, whose loss the time-out counts.
        TAnswerFrame answer;
        if (AcceptDatagram(bytes, length, answer)) {
            if (XorBytes(bytes, FRAME_HEADER_SIZE) != 0)
                FRule.Noise();
            Offer(answer, at);
            if (FState == TState::stAnswered && FJunk)
                FRule.Noise();
        } else if (length >= 2 && bytes[0] == FRAME_START && bytes[1] == FRAME_MARKER) {
            FJunk = true;
        } else {
            FRule.Noise();
        }
    } else {
        if (length > 0 && FRx.FRxCount == 0 && bytes[0] != FRAME_START)
            FRule.Noise();
        // Gathered as the port delivered it; what follows an answer that was not taken, in
        // the same chunk, is gathered again from the start, in a loop. So is what follows the
        // first byte of a frame that failed its checks: a damaged fragment (a late answer cut
        // short) must not take the valid answer behind it down with it.
        std::uint8_t rest[RX_BUFFER_SIZE];
        const std::uint8_t *chunk = bytes;
        std::size_t count = length;
        while (count > 0) {
            const auto before = static_cast<std::size_t>(FRx.FRxCount);
            std::size_t start = 0;
            if (before == 0) {
                const std::uint8_t *first = std::find(chunk, chunk + count, FRAME_START);
                start = static_cast<std::size_t>(first - chunk);
            }
            if (GatherChunk(FRx, chunk, count)) {
                Offer(GatheredAnswer(FRx), at);
                if (FState == TState::stAnswered)
                    return;
                const std::size_t used = GatheredAnswerSize(FRx);
                const auto gathered = static_cast<std::size_t>(FRx.FRxCount);
                count = gathered > used ? gathered - used : 0;
                std::memmove(rest, FRx.FRxBuf + used, count);
                chunk = rest;
                FRx.FRxCount = 0;
                FRx.FRxExpected = 0;
                continue;
            }
            // A frame whose header fails its check is given up at once, though the gathering
            // would wait for the payload length its damaged header claims.
            const auto held = static_cast<std::size_t>(FRx.FRxCount);
            const bool badHeader =
                held >= FRAME_HEADER_SIZE && XorBytes(FRx.FRxBuf, FRAME_HEADER_SIZE) != 0;
            const std::size_t gathered =
                badHeader ? held : before + (count - std::min(start, count));
            if ((held != 0 && !badHeader) || gathered < FRAME_HEADER_SIZE ||
                gathered >= RX_BUFFER_SIZE)
                break; // more to come, or nothing to look at again
            FRx.FRxCount = 0;
            count = gathered - 1;
            std::memmove(rest, FRx.FRxBuf + 1, count);
            chunk = rest;
            FRx.FRxExpected = 0;
        }
    }
    // An answer the patterns could not agree on: the request goes again at once.
    if (FState == TState::stWaiting && FNewHold && FSent < FSetup.Attempts) {
        FState = TState::stReadyToSend;
        FResendOnPurpose = true;
    }
}

TAnswerFrame TExchange::Answer() const {
    return FTaken;
}

} // namespace qx715
