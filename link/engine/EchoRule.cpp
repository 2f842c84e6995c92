// The stale-answer rule.
#include "EchoRule.h"

#include <algorithm>

namespace qx715 {

namespace {

// Past this many the addresses are not kept: an instrument that has not shown within this
// many blocks whether it echoes keeps the plain rule for its late blocks.
constexpr std::size_t MAX_SENT_KEPT = 1u << 16;

} // namespace

void TEchoRule::StartJob(const std::vector<std::uint16_t> &commands) {
    *this = TEchoRule();
    FCommands = commands;
}

void TEchoRule::StartExchange(std::uint16_t command, std::uint32_t address) {
    FCommand = command;
    FAddress = address;
    FRetried = false;
    if (StateOf(FIELD_ADDRESS, command) == TEcho::Unknown) {
        auto &sent = FSent[command];
        if (sent.size() < MAX_SENT_KEPT)
            sent.insert(address);
    }
}

void TEchoRule::StartAttempt(int attempt, bool last) {
    FRetried = FRetried || attempt > 1;
    FLastAttempt = last;
    FTentative[FIELD_COMMAND] = FTentative[FIELD_ADDRESS] = false;
}

TEchoRule::TEcho TEchoRule::StateOf(int field, std::uint16_t command) const {
    const auto it = FFields[field].FState.find(command);
    return it == FFields[field].FState.end() ? TEcho::Unknown : it->second;
}

void TEchoRule::Set(int field, std::uint16_t command, TEcho echo) {
    TField &f = FFields[field];
    f.FState[command] = echo;
    if (f.FPrior == TEcho::Unknown)
        f.FPrior = echo;
    if (field == FIELD_ADDRESS)
        FSent.erase(command);
    if (echo == TEcho::NotEchoing)
        FNoEcho = true;
}

bool TEchoRule::Recognisable(int field, std::uint32_t value) const {
    // The answer to another request of this job: another command it sends, or another
    // address it sent with this command.
    if (field == FIELD_COMMAND)
        return value != FCommand &&
               std::find(FCommands.begin(), FCommands.end(), value) != FCommands.end();
    const auto it = FSent.find(FCommand);
    return value != FAddress && it != FSent.end() && it->second.count(value) != 0;
}

bool TEchoRule::Take(const TAnswerFrame &answer) {
    const std::uint32_t carried[FIELD_COUNT] = {answer.Command, answer.Address};
    const std::uint32_t sent[FIELD_COUNT] = {FCommand, FAddress};
    bool tentative[FIELD_COUNT] = {};
    for (int field = 0; field < FIELD_COUNT; ++field) {
        if (carried[field] == sent[field])
            continue;
        const TEcho state = StateOf(field, FCommand);
        if (state == TEcho::Echoes)
            return false;
        if (state == TEcho::NotEchoing)
            continue;
        if (field == FIELD_ADDRESS) {
            // An instrument that does not echo the command does not echo the address. And
            // only an attempt that another follows may drop on a guess: a wrong guess then
            // costs one wait, not the job.
            const TEcho command = StateOf(FIELD_COMMAND, FCommand);
            if (command == TEcho::NotEchoing ||
                (command == TEcho::Unknown && FFields[FIELD_COMMAND].FPrior == TEcho::NotEchoing) ||
                FLastAttempt)
                continue;
        }
        tentative[field] =
            Recognisable(field, carried[field]) || FFields[field].FPrior == TEcho::Echoes;
    }
    if (tentative[FIELD_COMMAND] || tentative[FIELD_ADDRESS]) {
        FTentative[FIELD_COMMAND] |= tentative[FIELD_COMMAND];
        FTentative[FIELD_ADDRESS] |= tentative[FIELD_ADDRESS];
        return false;
    }
    for (int field = 0; field < FIELD_COUNT; ++field) {
        if (StateOf(field, FCommand) != TEcho::Unknown)
            continue;
        if (carried[field] == sent[field]) {
            // A zero proves nothing: an instrument that leaves the field zero matches it too.
            if (sent[field] != 0)
                Set(field, FCommand, TEcho::Echoes);
        } else if (!FRetried && !FLastRetried) {
            // Around a retry a mismatch may be a stale answer; elsewhere it shows the
            // instrument does not echo.
            Set(field, FCommand, TEcho::NotEchoing);
        }
    }
    return true;
}

void TEchoRule::AttemptUnanswered() {
    for (int field = 0; field < FIELD_COUNT; ++field)
        if (FTentative[field])
            Set(field, FCommand, TEcho::NotEchoing);
    FTentative[FIELD_COMMAND] = FTentative[FIELD_ADDRESS] = false;
}

void TEchoRule::EndExchange() {
    FLastRetried = FRetried;
}

bool TEchoRule::NeedsGuard() const {
    // While the instrument echoes, or may, the next exchange's own rule drops such an answer.
    return FRetried && FNoEcho;
}

bool TEchoRule::TakeNoEchoNews() {
    if (!FNoEcho || FNoEchoTold)
        return false;
    FNoEchoTold = true;
    return true;
}

} // namespace qx715
