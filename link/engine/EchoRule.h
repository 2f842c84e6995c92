// Which answers belong to the request they arrive for. Every exchange is stop-and-wait and the
// answer's checks do not name the request, so an answer that comes after its attempt timed out
// would be taken for the next request's. This instrument echoes each request's command and
// address in its answers; the rule learns, per job and per command, whether it does, and from
// then on drops an answer whose echo differs as stale. An instrument that does not echo gets
// the plain acceptance rule, and the caller is told once that stale answers cannot be told
// apart there. Pure state: no threads, no I/O.
#pragma once

#include "Frame.h"
#include "Transport.h"

#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

namespace qx715 {

class TEchoRule final : public TAnswerJudge {
public:
    // A new job: nothing is known of the instrument. commands: every command the job may send.
    void StartJob(const std::vector<std::uint16_t> &commands);
    // The next exchange: its request's command and address.
    void StartExchange(std::uint16_t command, std::uint32_t address);
    // Attempt 1, 2, ... of the exchange goes out; last: no attempt follows it.
    void StartAttempt(int attempt, bool last);
    // An answer that passed its checks arrived during the attempt: true when it is taken as
    // this request's answer (and learnt from), false when it is stale and to be dropped.
    bool Take(const TAnswerFrame &answer) override;
    // The attempt ended without an answer taken: an echo that was only presumed and made the
    // rule drop what came is given up for this command, so a non-echoing instrument costs one
    // wait, never every block.
    void AttemptUnanswered();
    // The exchange has ended, answered or not.
    void EndExchange();
    // After an exchange that needed a retry: the answer to an earlier attempt may still be on
    // its way, and this instrument's answers have been found not to show such an answer to be
    // stale.
    bool NeedsGuard() const;
    // True once per job, when the instrument has been found not to echo (a field of some
    // command).
    bool TakeNoEchoNews();

private:
    enum class TEcho : std::uint8_t { Unknown, Echoes, NotEchoing };
    enum TFieldIndex { FIELD_COMMAND = 0, FIELD_ADDRESS = 1, FIELD_COUNT = 2 };
    struct TField {
        std::map<std::uint16_t, TEcho> FState;
        // What the first command learnt; a command not yet learnt is presumed to behave so.
        TEcho FPrior = TEcho::Unknown;
    };

    TEcho StateOf(int field, std::uint16_t command) const;
    void Set(int field, std::uint16_t command, TEcho echo);
    bool Recognisable(int field, std::uint32_t value) const;

    TField FFields[FIELD_COUNT];
    std::vector<std::uint16_t> FCommands;
    // Addresses sent so far with each command whose address echo is not known yet: an answer
    // carrying another of them is recognisably stale.
    std::map<std::uint16_t, std::unordered_set<std::uint32_t>> FSent;
    std::uint16_t FCommand = 0;
    std::uint32_t FAddress = 0;
    bool FRetried = false;     // this exchange has sent its request more than once
    bool FLastRetried = false; // so had the one before
    bool FLastAttempt = false;
    bool FTentative[FIELD_COUNT] = {};
    bool FNoEcho = false;
    bool FNoEchoTold = false;
};

} // namespace qx715
