// The answer rule.
#include "link/engine/AnswerRule.h"

#include "link/protocol/CommTypes.h"

#include <algorithm>

namespace qx715 {

namespace {

// Exchanges kept for explaining stale answers: far more than any answer can be late by.
constexpr std::size_t KEPT_EXCHANGES = 4096;
constexpr unsigned ALL_PATTERNS = (1u << TAnswerRule::PATTERN_COUNT) - 1;
// What one request may bring back: its answer and a copy.
constexpr int ANSWERS_PER_REQUEST = 2;

} // namespace

bool TAnswerRule::TPrediction::Has(const TFields &f) const {
    if (Any)
        return true;
    for (int i = 0; i < Count; ++i)
        if (F[i] == f)
            return true;
    return false;
}

bool TAnswerRule::IsControl(std::uint16_t command) {
    return command == CMD_TEST_DEVICE || command == CMD_SET_BAUD || command == CMD_ISP_CONTROL;
}

TAnswerRule::TPrediction TAnswerRule::Predict(TPattern pattern, const TSend &send) {
    TPrediction p;
    const TFields &r = send.Request;
    auto one = [&p](TFields f) {
        p.F[0] = f;
        p.Count = 1;
    };
    switch (pattern) {
    case pnEcho:
        one(r);
        break;
    case pnControlEcho:
        one(IsControl(r.Command) ? r : TFields{r.Command, 0});
        break;
    case pnZeroAddress:
        one({r.Command, 0});
        break;
    case pnZero:
        one({});
        break;
    case pnPrevious:
        // The instrument's previous request: the one sent just before, unless that was lost,
        // then the previous exchange's. Before the job's first, whatever an earlier job sent.
        if (!send.HasBefore) {
            p.Any = true;
        } else {
            one(send.Before);
            if (!(send.LastOfPrev == send.Before)) {
                p.F[1] = send.LastOfPrev;
                p.Count = 2;
            }
        }
        break;
    case pnTestCommand:
        one({CMD_TEST_DEVICE, 0});
        break;
    case pnTestOnly:
        one(r.Command == CMD_TEST_DEVICE ? TFields{CMD_TEST_DEVICE, 0} : TFields{});
        break;
    case PATTERN_COUNT:
        break;
    }
    return p;
}

void TAnswerRule::StartJob(TLinkClock::time_point start, int waitMs, bool plain) {
    *this = TAnswerRule();
    FPlain = plain;
    FStart = start;
    FWait = std::chrono::milliseconds(waitMs);
    FPossible = ALL_PATTERNS;
}

void TAnswerRule::StartExchange(const TFields &request) {
    if (FStarted) {
        if (Owed(FCurrent) > 0)
            FOwingUntil = std::max(FOwingUntil, FCurrent.LastSend + 2 * FWait);
        FEarlier.push_back(FCurrent);
        if (FEarlier.size() > KEPT_EXCHANGES)
            FEarlier.pop_front();
    }
    FCurrent = TExchangeRec();
    FCurrent.Request = request;
    FNoiseHere = false;
    FStarted = true;
    FSeen.clear();
    FJudged.clear();
}

int TAnswerRule::Owed(const TExchangeRec &exchange) const {
    return std::max(0, exchange.SendCount - exchange.Answers);
}

bool TAnswerRule::PredictsFor(TPattern pattern, const TExchangeRec &exchange,
                              const TFields &f) const {
    const int kept = std::min(exchange.SendCount, 3);
    for (int i = 0; i < kept; ++i)
        if (Predict(pattern, exchange.Sends[i]).Has(f))
            return true;
    return false;
}

std::optional<TLinkClock::time_point> TAnswerRule::GuardUntil(TLinkClock::time_point now,
                                                              bool strict) const {
    if (FPlain || FCurrent.SendCount > 0)
        return std::nullopt;
    // What the exchange's first request would be answered with, under each pattern.
    TSend next;
    next.Request = FCurrent.Request;
    next.HasBefore = FAnySent;
    next.Before = FLastSent;
    next.LastOfPrev = FLastSent;
    std::optional<TLinkClock::time_point> until;
    // Only while the instrument may echo control commands: the kinds whose jobs must succeed
    // with the two faults this takes (a copy, then the repeat's answer damaged).
    if (strict && (Possible(pnEcho) || Possible(pnControlEcho)) && !FEarlier.empty() &&
        FEarlier.back().Repeated && FEarlier.back().LastSend + FWait > now)
        until = FEarlier.back().LastSend + FWait;
    // Only exchanges whose owed answers may still come are looked at: newest first, and an
    // exchange whose owing has ended ends the look, as every older one's has too. Usually no
    // owing can still end later, and the look is skipped: it would cross every exchange of the
    // last two waits on each block.
    // NOLINTNEXTLINE(modernize-loop-convert): newest first
    for (auto it = FEarlier.rbegin(); now < FOwingUntil && it != FEarlier.rend(); ++it) {
        const TLinkClock::time_point end = it->LastSend + 2 * FWait;
        if (end <= now)
            break;
        if (Owed(*it) == 0)
            continue;
        for (int p = 0; p < PATTERN_COUNT; ++p) {
            if (!Possible(static_cast<TPattern>(p)))
                continue;
            const TPrediction own = Predict(static_cast<TPattern>(p), next);
            bool confusable = own.Any || strict;
            const int kept = std::min(it->SendCount, 3);
            for (int s = 0; s < kept && !confusable; ++s) {
                const TPrediction stale = Predict(static_cast<TPattern>(p), it->Sends[s]);
                confusable = stale.Any;
                for (int i = 0; i < stale.Count && !confusable; ++i)
                    confusable = own.Has(stale.F[i]);
            }
            if (confusable) {
                if (!until || *until < end)
                    until = end;
                break;
            }
        }
    }
    return until;
}

void TAnswerRule::Attribute(const TFields &answer) {
    // To the newest earlier exchange that owes an answer and that every pattern left predicts
    // it for: answers come in the order of their requests. One that only some patterns give
    // to it may be something else's (a copy of an earlier answer), and leaves it owing.
    // NOLINTNEXTLINE(modernize-loop-convert): newest first
    for (auto it = FEarlier.rbegin(); it != FEarlier.rend(); ++it) {
        if (Owed(*it) == 0)
            continue;
        bool all = true;
        for (int p = 0; p < PATTERN_COUNT && all; ++p)
            all = !Possible(static_cast<TPattern>(p)) ||
                  PredictsFor(static_cast<TPattern>(p), *it, answer);
        if (all) {
            ++it->Answers;
            it->Saw(answer);
            it->Late = true;
            return;
        }
    }
    // One that no pattern gives to an answer still owed is a copy, or an earlier job's: a
    // fault the job has shown, once whatever its copies, and none more for the copy of a late
    // answer, whose timed-out attempt counts already.
    // Kept to be looked at again: the pattern that gives it to an answer owed may be given up.
    for (const TExchangeRec &earlier : FEarlier)
        for (int p = 0; p < PATTERN_COUNT; ++p)
            if (Owed(earlier) > 0 && Possible(static_cast<TPattern>(p)) &&
                PredictsFor(static_cast<TPattern>(p), earlier, answer)) {
                FCurrent.Unclaimed.push_back(answer);
                return;
            }
    for (const TExchangeRec &earlier : FEarlier)
        if (earlier.Late && earlier.TimedOut > 0 && earlier.SeenWith(answer) > 0)
            return;
    if (std::find(FStrays.begin(), FStrays.end(), answer) == FStrays.end())
        FStrays.push_back(answer);
    // Fields that no pattern left gives to any request of this job cannot be a copy of one of
    // its answers: an earlier job's answer, a fault beyond what an instrument of another kind
    // must survive.
    FForeign = FForeign || Foreign(answer);
}

bool TAnswerRule::Foreign(const TFields &f) const {
    if (FCurrent.Taken && FCurrent.TakenFields == f)
        return false;
    for (int p = 0; p < PATTERN_COUNT; ++p) {
        if (!Possible(static_cast<TPattern>(p)))
            continue;
        if (PredictsExactly(static_cast<TPattern>(p), FCurrent, f))
            return false;
        for (const TExchangeRec &earlier : FEarlier)
            if (PredictsExactly(static_cast<TPattern>(p), earlier, f) ||
                (earlier.Taken && earlier.TakenFields == f))
                return false;
    }
    return true;
}

int TAnswerRule::Shown(bool &foreign) const {
    // Every attempt that timed out is a fault of the line under any pattern, as are noise and
    // answers that are nobody's.
    foreign = FForeign;
    int shown = FTimeouts + static_cast<int>(FStrays.size()) + FNoise;
    std::vector<TFields> strays = FStrays;
    for (std::size_t i = 0; i < FEarlier.size(); ++i) {
        const TExchangeRec &ex = FEarlier[i];
        // An exchange that ended owing more answers than its attempts that timed out: one of
        // its requests sent again at once went without its answer in its wait.
        shown += std::max(0, Owed(ex) - ex.TimedOut);
        // An answer held there that no pattern left gives to it, nor to an earlier exchange
        // that owed one, was nobody's after all; as in Attribute, the copy of a late answer is
        // no fault of its own.
        for (const TFields &u : ex.Unclaimed) {
            bool explained = false;
            for (std::size_t j = 0; j < i && !explained; ++j)
                explained =
                    FEarlier[j].Late && FEarlier[j].TimedOut > 0 && FEarlier[j].SeenWith(u) > 0;
            for (int p = 0; p < PATTERN_COUNT && !explained; ++p) {
                if (!Possible(static_cast<TPattern>(p)))
                    continue;
                explained = PredictsFor(static_cast<TPattern>(p), ex, u);
                for (std::size_t j = 0; j < i && !explained; ++j)
                    explained = Owed(FEarlier[j]) > 0 &&
                                PredictsFor(static_cast<TPattern>(p), FEarlier[j], u);
            }
            if (explained || std::find(strays.begin(), strays.end(), u) != strays.end())
                continue;
            strays.push_back(u);
            ++shown;
            foreign = foreign || Foreign(u);
        }
    }
    return shown;
}

void TAnswerRule::EarlyAnswer(const TFields &answer, TLinkClock::time_point) {
    if (FPlain)
        return;
    // Between a request held on and its repeat: what a pattern gives to one of the exchange's
    // requests sent so far may be that one's answer, come after all; what only some give it
    // to is held as the answers judged in its waits are.
    bool all = true, some = false;
    for (int p = 0; p < PATTERN_COUNT && FCurrent.SendCount > 0; ++p) {
        if (!Possible(static_cast<TPattern>(p)))
            continue;
        const bool own = OwnUnder(static_cast<TPattern>(p), answer);
        all = all && own;
        some = some || own;
    }
    if (!some) {
        Attribute(answer);
        return;
    }
    if (!all)
        FCurrent.Unclaimed.push_back(answer);
    FJudged.emplace_back(answer, FCurrent.SendCount - 1);
    for (auto &[fields, count] : FSeen)
        if (fields == answer) {
            ++count;
            return;
        }
    FSeen.emplace_back(answer, 1);
}

void TAnswerRule::Sent(TLinkClock::time_point at, TLinkClock::duration lineTime) {
    FLineFree = std::max(at, FLineFree) + lineTime;
    FCrossed = FLineFree;
    TSend send;
    send.Request = FCurrent.Request;
    send.HasBefore = FAnySent;
    send.Before = FLastSent;
    send.LastOfPrev = FEarlier.empty() ? FLastSent : FEarlier.back().Request;
    // Once an answer has shown an earlier request of this exchange received, its next one's
    // previous request is that one, not the exchange before.
    for (int i = 0; i < std::min(FCurrent.SendCount, 3); ++i)
        if (FCurrent.Sends[i].Confirmed)
            send.LastOfPrev = send.Before;
    if (FCurrent.SendCount < 3)
        FCurrent.Sends[FCurrent.SendCount] = send;
    ++FCurrent.SendCount;
    FCurrent.LastSend = at;
    FLastSent = FCurrent.Request;
    FAnySent = true;
}

bool TAnswerRule::PredictsExactly(TPattern pattern, const TExchangeRec &exchange,
                                  const TFields &f) const {
    const int kept = std::min(exchange.SendCount, 3);
    for (int i = 0; i < kept; ++i) {
        const TPrediction p = Predict(pattern, exchange.Sends[i]);
        if (!p.Any && p.Has(f))
            return true;
    }
    return false;
}

bool TAnswerRule::OwnUnder(TPattern pattern, const TFields &answer) const {
    return PredictsFor(pattern, FCurrent, answer);
}

int TAnswerRule::Producers(TPattern pattern, const TExchangeRec &exchange, const TFields &f) const {
    // Requests of the exchange whose answer the pattern says carries f; "anything" only for
    // an answer still owed, as one that came carried what it carried.
    int producers = 0;
    bool earlierRequest = false;
    const int kept = std::min(exchange.SendCount, 3);
    for (int i = 0; i < kept; ++i) {
        const TSend &send = exchange.Sends[i];
        const TPrediction p = Predict(pattern, send);
        if (p.Any ? Owed(exchange) == 0 : !p.Has(f))
            continue;
        // Of an exchange's requests, only the first the instrument receives is answered with
        // an earlier request's fields under the previous request's pattern.
        if (pattern == pnPrevious && !p.Any && !(f == exchange.Request))
            earlierRequest = true;
        else
            ++producers;
    }
    producers += earlierRequest ? 1 : 0;
    if (producers == 0 && exchange.Taken && exchange.TakenFields == f)
        producers = 1; // what was taken may come again, whatever the pattern
    return producers;
}

int TAnswerRule::Capacity(TPattern pattern, const TFields &f) const {
    // Every request may be answered, late or not, and its answer may come once more: two
    // answers with f a request that gives them, less those already seen.
    int capacity = 0;
    for (const TExchangeRec &earlier : FEarlier)
        capacity +=
            std::max(0, ANSWERS_PER_REQUEST * Producers(pattern, earlier, f) - earlier.SeenWith(f));
    return capacity;
}

int TAnswerRule::TExchangeRec::SeenWith(const TFields &f) const {
    for (const auto &[fields, count] : AnswersWith)
        if (fields == f)
            return count;
    return 0;
}

void TAnswerRule::TExchangeRec::Saw(const TFields &f) {
    for (auto &[fields, count] : AnswersWith)
        if (fields == f) {
            ++count;
            return;
        }
    AnswersWith.emplace_back(f, 1);
}

bool TAnswerRule::LastResort(unsigned own, bool offTime) const {
    // Every attempt that timed out is a fault of the line under any pattern, as are noise and
    // answers that are nobody's. An answer only some patterns own is taken when an instrument of
    // one of them, with no more faults than shown, must succeed: with one fault any instrument,
    // with two one that echoes control commands. Beyond that the patterns that call it stale
    // decide.
    // Under each of those patterns, what it gives to an earlier exchange beyond one answer a
    // request is a fault of that instrument more, as is, for one that does not echo, the answer
    // being its own when it came outside the time the instrument has shown it answers in: a
    // copy of an earlier answer explains it as well at one fault fewer.
    bool foreign = false;
    const int shown = Shown(foreign);
    for (int p = 0; p < PATTERN_COUNT; ++p) {
        if (!((own >> p) & 1u))
            continue;
        const int faults = shown + Surplus(static_cast<TPattern>(p));
        const bool echoes = p == pnEcho || p == pnControlEcho;
        if ((faults + (offTime ? 1 : 0) <= 1 && !foreign) || (faults <= 2 && echoes))
            return true;
    }
    return false;
}

int TAnswerRule::Surplus(TPattern pattern) const {
    int surplus = 0;
    for (const TExchangeRec &ex : FEarlier) {
        int answers = 0;
        for (const auto &with : ex.AnswersWith)
            answers += with.second;
        for (const TFields &u : ex.Unclaimed)
            answers += PredictsFor(pattern, ex, u) ? 1 : 0;
        surplus += std::max(0, answers - ex.SendCount);
    }
    return surplus;
}

void TAnswerRule::LearnRate(bool early) {
    // One answer sooner than the line allows shows a port whose rate is not the line's (a
    // pseudo-terminal, an instrument that is itself a USB device): from then on time proves
    // nothing. Until then, one no sooner shows the rate to be real.
    if (early)
        FRate = TRate::rtFictional;
    else if (FRate == TRate::rtUnknown)
        FRate = TRate::rtReal;
}

void TAnswerRule::LearnPrompt(TLinkClock::duration after) {
    if (!FPrompt || *FPrompt < after)
        FPrompt = after;
}

void TAnswerRule::TimedOut() {
    ++FTimeouts;
    ++FCurrent.TimedOut;
}

void TAnswerRule::Noise() {
    // Once an exchange: one fault may spoil more than one chunk of its answer, but noise in
    // another exchange (a copy of a noisy answer, say) is another fault.
    if (!FNoiseHere)
        ++FNoise;
    FNoiseHere = true;
}

void TAnswerRule::GiveUp(unsigned mask) {
    // The last pattern is never given up: an instrument that follows none of them gets the
    // plain rule of the one left rather than none.
    if ((FPossible & ~mask) != 0)
        FPossible &= ~mask;
}

TVerdict TAnswerRule::Judge(const TFields &answer, bool lastAttempt, int latestSend, bool early,
                            TLinkClock::time_point at) {
    FHeldOwn = 0;
    FHeldOffTime = false;
    if (FPlain)
        return TVerdict::vdTake;
    const TLinkClock::duration after = at - FCrossed;
    // Outside the time this instrument has shown it answers in: later, or, at the line's own
    // rate, before the request can have crossed the line.
    const bool offTime =
        FPrompt && (after > *FPrompt || (after < TLinkClock::duration{} && FRate == TRate::rtReal));
    if (early && FRate == TRate::rtReal) {
        // Sooner than the request can have crossed the line: stale, whatever the pattern.
        Attribute(answer);
        return TVerdict::vdDrop;
    }
    FJudged.emplace_back(answer, latestSend);
    if (latestSend >= 0 && latestSend < 3 && FCurrent.Sends[latestSend].HasBefore &&
        FCurrent.Sends[latestSend].Before == answer)
        FCurrent.Sends[latestSend].Confirmed = true;
    int seen = 0;
    for (auto &[fields, count] : FSeen) {
        if (fields == answer) {
            seen = ++count;
            break;
        }
    }
    if (seen == 0) {
        FSeen.emplace_back(answer, 1);
        seen = 1;
    }
    unsigned own = 0, known = 0;
    for (int p = 0; p < PATTERN_COUNT; ++p) {
        if (!Possible(static_cast<TPattern>(p)))
            continue;
        if (OwnUnder(static_cast<TPattern>(p), answer))
            own |= 1u << p;
        if (PredictsExactly(static_cast<TPattern>(p), FCurrent, answer))
            known |= 1u << p;
    }
    // An answer every pattern takes for the request's that took its time on the line shows
    // the port's rate to be the line's.
    if (own == FPossible && seen == 1) {
        LearnRate(early);
        LearnPrompt(after);
        return Took(answer); // the usual case: one answer, and every pattern's
    }
    if (own == 0) {
        Attribute(answer);
        return TVerdict::vdDrop;
    }
    if (known == 0) {
        // Only "whatever an earlier job sent" explains it: that proves nothing, and the
        // request's own answer may still come in this attempt.
        FCurrent.Unclaimed.push_back(answer);
        return lastAttempt ? TVerdict::vdHoldToEnd : TVerdict::vdHold;
    }
    // Under each pattern, every answer with these fields in this exchange is the answer of one
    // of its requests that the pattern predicts them for, or a stale one: more than those
    // requests and earlier ones can send proves the pattern wrong.
    unsigned wrong = 0;
    for (int p = 0; p < PATTERN_COUNT; ++p) {
        const unsigned bit = 1u << p;
        if (!(FPossible & bit))
            continue;
        const int ownSends = OwnSends(static_cast<TPattern>(p), answer);
        if (seen > ownSends && seen > ownSends + Capacity(static_cast<TPattern>(p), answer))
            wrong |= bit;
    }
    const unsigned before = FPossible;
    GiveUp(wrong);
    own &= FPossible;
    // With no attempt left, an answer outside the instrument's time that is every pattern's
    // only as others were given up on it is no more certain than one held: those counts allow
    // a request one copy, and an answer late and twice with a copy more breaks that.
    if (own == FPossible && !(lastAttempt && offTime && FPossible != before)) {
        LearnRate(early);
        LearnPrompt(after);
        return Took(answer);
    }
    FHeldOwn = own;
    FHeldOffTime = offTime;
    FCurrent.Unclaimed.push_back(answer);
    if (lastAttempt)
        return LastResort(own, offTime) ? Took(answer) : TVerdict::vdDrop;
    FCurrent.Repeated = true;
    return TVerdict::vdHold;
}

int TAnswerRule::OwnSends(TPattern pattern, const TFields &f) const {
    int sends = 0;
    bool earlierRequest = false;
    const int kept = std::min(FCurrent.SendCount, 3);
    for (int i = 0; i < kept; ++i) {
        const TSend &send = FCurrent.Sends[i];
        if (pattern == pnPrevious && send.HasBefore && !(send.Before == FCurrent.Request)) {
            // Answered with an earlier exchange's request: only the first of this exchange's
            // requests the instrument receives is, the others carry this one's.
            earlierRequest = earlierRequest || Predict(pattern, send).Has(f);
            continue;
        }
        if (pattern == pnPrevious && send.HasBefore && send.LastOfPrev == f &&
            !(f == FCurrent.Request)) {
            earlierRequest = true;
            continue;
        }
        sends += Predict(pattern, send).Has(f);
    }
    return sends + (earlierRequest ? 1 : 0);
}

TVerdict TAnswerRule::Took(const TFields &answer) {
    TakeHeld(answer);
    return TVerdict::vdTake;
}

void TAnswerRule::TakeHeld(const TFields &answer) {
    FCurrent.Taken = true;
    FCurrent.TakenFields = answer;
    std::erase(FCurrent.Unclaimed, answer);
    // The exchange's answers are those every pattern left predicts for it, each for a send of
    // its own that it can have come for; the others were stale and leave what this exchange
    // owes as it was.
    std::vector<int> latest;
    for (const auto &[fields, send] : FJudged) {
        bool all = true;
        for (int p = 0; p < PATTERN_COUNT && all; ++p)
            all = !Possible(static_cast<TPattern>(p)) || OwnUnder(static_cast<TPattern>(p), fields);
        if (all || fields == answer) {
            latest.push_back(send);
            FCurrent.Saw(fields);
        }
    }
    std::sort(latest.begin(), latest.end());
    int matched = 0;
    for (const int send : latest)
        if (matched <= send)
            ++matched;
    FCurrent.Answers = matched;
}

bool TAnswerRule::TakeNoEchoNews() {
    if (FPlain || FNoEchoTold || Possible(pnEcho))
        return false;
    FNoEchoTold = true;
    return true;
}

} // namespace qx715
