// The answer rule.
#include "link/engine/AnswerRule.h"

#include "link/protocol/CommTypes.h"

#include <algorithm>

namespace qx715 {

namespace {

// Exchanges kept for explaining stale answers: far more than any answer can be late by.
constexpr std::size_t KEPT_EXCHANGES = 4096;
constexpr unsigned ALL_PATTERNS = (1u << TAnswerRule::PATTERN_COUNT) - 1;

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
        FEarlier.push_back(FCurrent);
        if (FEarlier.size() > KEPT_EXCHANGES)
            FEarlier.pop_front();
    }
    FCurrent = TExchangeRec();
    FCurrent.Request = request;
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
    // Only exchanges whose owed answers may still come are looked at: newest first, and an
    // exchange whose owing has ended ends the look, as every older one's has too.
    // NOLINTNEXTLINE(modernize-loop-convert): newest first
    for (auto it = FEarlier.rbegin(); it != FEarlier.rend(); ++it) {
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
            return;
        }
    }
}

void TAnswerRule::EarlyAnswer(const TFields &answer, TLinkClock::time_point) {
    if (!FPlain)
        Attribute(answer);
}

void TAnswerRule::Sent(TLinkClock::time_point at) {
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

int TAnswerRule::Capacity(TPattern pattern, const TFields &f) const {
    int capacity = 0;
    bool copy = false;
    for (const TExchangeRec &earlier : FEarlier) {
        // An attempt that timed out may still be answered; an answer taken may come again,
        // but a copy is rare enough that one is all an exchange's explanation may rest on.
        if (Owed(earlier) > 0 && PredictsFor(pattern, earlier, f))
            capacity += Owed(earlier);
        copy = copy || (earlier.Taken && earlier.TakenFields == f);
    }
    return capacity + (copy ? 1 : 0);
}

void TAnswerRule::GiveUp(unsigned mask) {
    // The last pattern is never given up: an instrument that follows none of them gets the
    // plain rule of the one left rather than none.
    if ((FPossible & ~mask) != 0)
        FPossible &= ~mask;
}

TVerdict TAnswerRule::Judge(const TFields &answer, bool lastAttempt, int latestSend) {
    if (FPlain)
        return TVerdict::vdTake;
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
    if (own == FPossible && seen == 1)
        return Took(answer); // the usual case: one answer, and every pattern's
    if (own == 0) {
        Attribute(answer);
        return TVerdict::vdDrop;
    }
    if (known == 0) {
        // Only "whatever an earlier job sent" explains it: that proves nothing, and the
        // request's own answer may still come in this attempt.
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
    GiveUp(wrong);
    own &= FPossible;
    if (own == FPossible || lastAttempt)
        return Took(answer);
    return TVerdict::vdHold;
}

int TAnswerRule::OwnSends(TPattern pattern, const TFields &f) const {
    int sends = 0;
    const int kept = std::min(FCurrent.SendCount, 3);
    for (int i = 0; i < kept; ++i)
        sends += Predict(pattern, FCurrent.Sends[i]).Has(f);
    return sends;
}

TVerdict TAnswerRule::Took(const TFields &answer) {
    TakeHeld(answer);
    return TVerdict::vdTake;
}

void TAnswerRule::TakeHeld(const TFields &answer) {
    FCurrent.Taken = true;
    FCurrent.TakenFields = answer;
    // The exchange's answers are those every pattern left predicts for it, each for a send of
    // its own that it can have come for; the others were stale and leave what this exchange
    // owes as it was.
    std::vector<int> latest;
    for (const auto &[fields, send] : FJudged) {
        bool all = true;
        for (int p = 0; p < PATTERN_COUNT && all; ++p)
            all = !Possible(static_cast<TPattern>(p)) || OwnUnder(static_cast<TPattern>(p), fields);
        if (all || fields == answer)
            latest.push_back(send);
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
