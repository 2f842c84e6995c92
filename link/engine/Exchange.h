// One request/answer exchange as a state machine without I/O: it is told what arrived and
// when, and says what to do next (listen, send the request, wait, done). It gathers serial
// answers, accepts datagrams, runs the attempts and asks the answer rule which answer is the
// request's. The engine drives it with the real clock and link; tests drive it with virtual
// ones.
#pragma once

#include "link/engine/AnswerRule.h"
#include "link/protocol/Frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx715 {

struct TExchangeSetup {
    TFields Request;
    int Attempts = 1;
    int WaitMs = 0;         // one attempt's wait for its answer
    bool Serial = true;     // serial chunks to gather, else one datagram an answer
    bool Immediate = false; // the request counts as answered as soon as it has gone
    // How long the request takes on the line at the port's nominal rate; zero when unknown.
    TLinkClock::duration LineTime{};
};

// A frame's time on a serial line at rate (ten bits a byte); zero without a rate.
TLinkClock::duration LineTime(std::size_t bytes, std::int32_t rate);

enum class TExchangeStep {
    esListen,   // drop what arrives until Until, then ask again
    esSend,     // send the request (after dropping what is pending)
    esWait,     // wait for the answer until Until
    esAnswered, // Answer() holds it
    esNoAnswer, // every attempt is spent
};

struct TExchangeAction {
    TExchangeStep Step = TExchangeStep::esNoAnswer;
    TLinkClock::time_point Until{};
};

class TExchange {
public:
    explicit TExchange(TAnswerRule &rule) : FRule(rule) {}

    void Start(const TExchangeSetup &setup);
    TExchangeAction Next(TLinkClock::time_point now);
    // The request has gone out at; its write began at writeBegan. Its wait runs from at, and
    // an answer is sooner than the line allows only before writeBegan and the line time: a
    // thread held between the write and the look at the clock must not make an answer on time
    // look early.
    void Sent(TLinkClock::time_point at, TLinkClock::time_point writeBegan);
    void Sent(TLinkClock::time_point at) { Sent(at, at); }
    // What the link delivered at: one serial chunk, or one datagram.
    void Received(const std::uint8_t *bytes, std::size_t length, TLinkClock::time_point at);
    // The answer taken, once Next said Answered: its fields and payload (in the exchange's own
    // buffer, valid until the next Start).
    TAnswerFrame Answer() const;
    int SentCount() const { return FSent; }
    // The send Next asks for repeats the request because an answer was held, not because the
    // wait for one ended.
    bool ResendOnPurpose() const { return FResendOnPurpose; }

private:
    enum class TState { stGuard, stReadyToSend, stWaiting, stAnswered, stFailed };
    // An answer passed its checks: judged, and kept when taken or held.
    void Offer(const TAnswerFrame &answer, TLinkClock::time_point at);
    void Keep(const TAnswerFrame &answer, TAnswerFrame &into,
              std::array<std::uint8_t, RX_BUFFER_SIZE> &buffer);

    TAnswerRule &FRule;
    TExchangeSetup FSetup;
    TState FState = TState::stFailed;
    int FSent = 0;
    TLinkClock::time_point FDeadline{};
    TRxState FRx;
    bool FHeld = false;
    // Who owns the answer held: the patterns (asked again once every attempt is spent), or
    // any, as only "whatever an earlier job sent" explains it.
    unsigned FHeldOwn = 0;
    bool FHeldOffTime = false; // it came outside the time the instrument answers in
    bool FHeldAny = false;
    TLinkClock::time_point FFirstSent{};
    bool FNewHold = false; // an answer was held in the delivery being handled
    bool FJunk = false;    // a datagram that is no answer came in this attempt
    bool FResendOnPurpose = false;
    TAnswerFrame FTaken, FHeldAnswer;
    std::array<std::uint8_t, RX_BUFFER_SIZE> FTakenBytes{}, FHeldBytes{};
};

} // namespace qx715
