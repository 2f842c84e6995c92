// Which answer belongs to which request. The answer's checks do not name the request, so an
// answer that comes late, or twice, could be taken for the next request's. The rule:
//  1. Instruments fill the answer's command and address fields after one of a few known
//     patterns (the request's own, zeros, the previous request's, a fixed test command, the
//     request's for control commands only, ...). The rule keeps every pattern that the answers
//     so far allow, and predicts from each what the awaited answer and the answers still owed
//     to earlier requests would carry.
//  2. An answer that every pattern left predicts for this request is taken; one that none
//     predicts is dropped as stale, as is one sooner than its request can have crossed the
//     line once the port's rate has shown itself real. When the patterns disagree and the
//     exchange has an attempt left, the request is sent again at once: a pattern that needs
//     more stale answers than earlier requests can still send (every request its answer and
//     one copy, less what came) is given up. With no attempt left, an answer some pattern
//     predicts is taken only when an instrument of that pattern, with no more faults than the
//     job has shown, must succeed: one fault, or two at an instrument that echoes control
//     commands; for one that does not, the answer being its own when it came outside the time
//     the job's certain answers came in (counted from the request crossing the line) is a
//     fault more. An answer certain only as patterns were given up on it is, when it comes
//     outside that time, such an answer too. Shown are: attempts that timed out, requests
//     sent again at once whose answer never came, exchanges with noise, and answers that are
//     nobody's (also one held once and left unexplained by the patterns given up since), and under
//     the pattern that owns the answer, the answers it gives to an exchange beyond one a request;
//     an answer that is no copy of any of the job's (an earlier job's) is beyond what any but an
//     echoing instrument must survive.
//  3. An attempt that timed out owes its answer until two waits after its exchange's last send.
//     Before the next exchange, what arrives is dropped until every such answer that a pattern
//     could confuse with the next exchange's has come or is no longer owed; before a
//     single-attempt serial exchange, every owed answer counts, and after an exchange sent
//     again on disagreeing answers, its last request's answer too.
// Patterns are given up only on proof, never on a guess, and never brought back within a job.
// Pure state with time passed in: no threads, no clock, no I/O.
#pragma once

#include "link/transport/LinkTime.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace qx715 {

// What an answer's header carries, or a request's.
struct TFields {
    std::uint16_t Command = 0;
    std::uint32_t Address = 0;
    bool operator==(const TFields &) const = default;
};

enum class TVerdict {
    vdTake, // the request's own answer
    vdDrop, // stale: the request's answer is still to come
    vdHold, // cannot be told yet: send the request again at once
    // Cannot be told, and no attempt is left: taken only if nothing better comes before the
    // attempt's wait ends.
    vdHoldToEnd,
};

class TAnswerRule {
public:
    // The patterns an instrument's answers may follow.
    enum TPattern : std::uint8_t {
        pnEcho,        // the request's command and address
        pnControlEcho, // the request's for control commands; blocks with address 0
        pnZeroAddress, // the request's command, address 0
        pnZero,        // command 0, address 0
        pnPrevious,    // the previous request's command and address
        pnTestCommand, // the device test's command and address 0, whatever was asked
        pnTestOnly,    // the device test's for the device test, zeros otherwise
        PATTERN_COUNT
    };

    // A new job. waitMs: how long one attempt waits for its answer. plain: every answer that
    // passes its checks is taken, as a bare stop-and-wait link would (for comparisons).
    void StartJob(TLinkClock::time_point start, int waitMs, bool plain = false);
    // The next exchange's request; nothing has gone out for it yet.
    void StartExchange(const TFields &request);
    // Until when to drop what arrives before the exchange's first request goes out; nullopt
    // when it may go now. Called again after each answer that arrived meanwhile.
    // strict: every answer still owed counts, also one no pattern confuses with this exchange's
    // (on a serial line a damaged one spoils the answer it runs into, and a single attempt
    // cannot afford that), and after an exchange sent again on answers that disagreed, the
    // answer of its last request, which one of those may have been a copy in place of.
    std::optional<TLinkClock::time_point> GuardUntil(TLinkClock::time_point now,
                                                     bool strict = false) const;
    // An answer that passed its checks arrived before the request went out (while guarding, or
    // found pending just before a send): it is never the request's.
    void EarlyAnswer(const TFields &answer, TLinkClock::time_point at);
    // One attempt's request went out; lineTime: how long its bytes take on the line.
    void Sent(TLinkClock::time_point at, TLinkClock::duration lineTime = {});
    // An answer that passed its checks arrived during an attempt. lastAttempt: no attempt
    // follows the current one. latestSend: the newest of this exchange's sends (from 0) that
    // the answer can have come for. early: it came before the exchange's first request can
    // have crossed the line at the port's rate (an instrument that is itself a USB device
    // may answer sooner, so this alone proves nothing). at: when it arrived.
    TVerdict Judge(const TFields &answer, bool lastAttempt, int latestSend, bool early,
                   TLinkClock::time_point at);
    // An attempt's wait ended with no answer taken.
    void TimedOut();
    // Bytes that are no frame came where a frame may begin.
    void Noise();
    // After a Hold: the patterns that own the answer held.
    unsigned HeldOwn() const { return FHeldOwn; }
    // After a Hold: whether the answer held came outside the time, counted from its request
    // crossing the line, that the answers this job took without doubt came in.
    bool HeldOffTime() const { return FHeldOffTime; }
    // Whether an answer only the patterns own owns may be taken when no attempt is left;
    // offTime: it came outside the time this instrument has shown it answers in.
    bool LastResort(unsigned own, bool offTime) const;
    // Every attempt is spent and the answer held last is taken after all.
    void TakeHeld(const TFields &answer);
    // True once per job, when the instrument has been shown not to echo every request, so an
    // answer that comes twice may be taken for the next request's.
    bool TakeNoEchoNews();
    // For tests: whether a pattern is still held possible.
    bool Possible(TPattern pattern) const { return (FPossible >> pattern) & 1u; }

private:
    struct TSend {
        TFields Request;
        TFields Before;     // the request sent just before this one
        TFields LastOfPrev; // the last request of the exchange before
        bool HasBefore = false;
        // An answer carrying the previous request's fields came after it: if the instrument
        // answers so, it received this request.
        bool Confirmed = false;
    };
    struct TExchangeRec {
        TFields Request;
        TSend Sends[3];
        int SendCount = 0; // sends beyond three are counted, the first three kept
        int Answers = 0;   // answers that pattern could attribute to it
        bool Taken = false;
        TFields TakenFields; // what the answer taken carried: a copy of it would carry the same
        TLinkClock::time_point LastSend{};
        bool Repeated = false; // sent again at once on answers that disagreed
        bool Late = false;     // an answer it owed came after its attempt's wait
        // The answers it took or was given, by their fields.
        std::vector<std::pair<TFields, int>> AnswersWith;
        int TimedOut = 0; // its attempts that timed out
        // Answers held in its waits, as some patterns owned them, and not taken.
        std::vector<TFields> Unclaimed;
        int SeenWith(const TFields &f) const;
        void Saw(const TFields &f);
    };
    // At most two fields for a pattern's prediction of one send's answer; Any: anything.
    struct TPrediction {
        TFields F[2];
        int Count = 0;
        bool Any = false;
        bool Has(const TFields &f) const;
    };

    static TPrediction Predict(TPattern pattern, const TSend &send);
    static bool IsControl(std::uint16_t command);
    bool OwnUnder(TPattern pattern, const TFields &answer) const;
    // As PredictsFor, leaving out "anything".
    bool PredictsExactly(TPattern pattern, const TExchangeRec &exchange, const TFields &f) const;
    bool PredictsFor(TPattern pattern, const TExchangeRec &exchange, const TFields &f) const;
    int Owed(const TExchangeRec &exchange) const;
    // How many of the current exchange's requests pattern predicts an answer with f for.
    int OwnSends(TPattern pattern, const TFields &f) const;
    int Producers(TPattern pattern, const TExchangeRec &exchange, const TFields &f) const;
    // How many answers with fields f earlier exchanges may still send under pattern.
    int Capacity(TPattern pattern, const TFields &f) const;
    void Attribute(const TFields &answer);
    // Whether no pattern left gives f to any request of the job: no copy of one of its answers.
    bool Foreign(const TFields &f) const;
    // The faults the job has shown, under every pattern left; foreign: one of them is an answer
    // that is no copy of any of the job's.
    int Shown(bool &foreign) const;
    // The answers that pattern gives to earlier exchanges beyond one a request.
    int Surplus(TPattern pattern) const;
    TVerdict Took(const TFields &answer);
    void GiveUp(unsigned mask);

    bool FPlain = false;
    TLinkClock::time_point FStart{};
    TLinkClock::duration FWait{};
    unsigned FPossible = 0;
    bool FNoEchoTold = false;
    unsigned FHeldOwn = 0; // the patterns that own the last answer judged
    bool FHeldOffTime = false;
    // The longest an answer taken without doubt took after its request: how soon this
    // instrument answers, learnt from the job rather than assumed.
    std::optional<TLinkClock::duration> FPrompt;
    // When the line is done with the requests sent so far, and the current attempt's crossed it:
    // a request queued behind a long one is answered that much later.
    TLinkClock::time_point FLineFree{};
    TLinkClock::time_point FCrossed{};
    // Whether answers keep to the port's rate: once real, an answer sooner than its request's
    // time on the line is stale.
    enum class TRate : std::uint8_t { rtUnknown, rtReal, rtFictional };
    TRate FRate = TRate::rtUnknown;
    void LearnRate(bool early);
    // An answer every pattern left took for the request's came this long after its request.
    void LearnPrompt(TLinkClock::duration after);
    int FTimeouts = 0; // attempts of the job that timed out
    // Answers that were nobody's (copies, an earlier job's), each once, and whether noise came.
    std::vector<TFields> FStrays;
    bool FForeign = false;   // one of them is no copy of an answer of this job
    int FNoise = 0;          // exchanges that noise came in
    bool FNoiseHere = false; // noise came in the current one
    // Earlier exchanges, newest last, bounded; the current one is FCurrent.
    std::deque<TExchangeRec> FEarlier;
    // No earlier exchange owes an answer that may still come after this (the owing end of the
    // newest that owed one when it was put there; later answers only lessen what is owed):
    // from then on, GuardUntil walks none of them.
    TLinkClock::time_point FOwingUntil{};
    TExchangeRec FCurrent;
    bool FStarted = false; // FCurrent holds an exchange
    TFields FLastSent;
    bool FAnySent = false;
    // Answers seen in the current exchange with the fields they carried.
    std::vector<std::pair<TFields, int>> FSeen;
    // Every answer judged in the current exchange: its fields and the newest send it can be for.
    std::vector<std::pair<TFields, int>> FJudged;
};

} // namespace qx715
