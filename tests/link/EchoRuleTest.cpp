// The stale-answer rule fed scripted exchanges: which answers it takes, which it drops.
#include "EchoRule.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace qx715;

namespace {

using TCarried = std::pair<std::uint16_t, std::uint32_t>; // command, address

// Braces nest as exchange, attempts, answers: {T, 0, {{kTest}}} is one attempt with one answer,
// while {I, 1, {{}, {{I, 1}}}} is a silent first attempt and a second one that is answered.
struct TExchange {
    std::uint16_t Command;
    std::uint32_t Address;
    // The answers arriving during each attempt; the exchange has as many attempts as there
    // are lists, and ends at the first answer taken.
    std::vector<std::vector<TCarried>> Attempts;
};

// The two flags default to false and are compared in each case, so a case that leaves them out
// still asserts that there was no news and that no guard is wanted.
struct TEchoCase {
    const char *Name;
    std::vector<TExchange> Exchanges;
    // Per answer T (taken) or d (dropped), attempts split by '|', exchanges by ' '.
    std::string Verdicts;
    bool NoEchoNews = false; // the rule found the instrument not to echo
    bool Guard = false;      // a guard is wanted after the last exchange
};

// Plays one job through the rule in the order StartJob, StartExchange, StartAttempt, Take for the
// answers, EndExchange, and returns a letter for each answer offered. The rule keeps its state
// afterwards, so the caller can ask it about news and guard.
std::string Script(TEchoRule &rule, const std::vector<TExchange> &exchanges) {
    rule.StartJob(
        {CMD_TEST_DEVICE, CMD_SET_BAUD, CMD_ISP_CONTROL, CMD_WRITE_PROGRAM, CMD_WRITE_DATA});
    std::string verdicts;
    for (const TExchange &x : exchanges) {
        if (!verdicts.empty())
            verdicts += ' ';
        rule.StartExchange(x.Command, x.Address);
        for (std::size_t a = 0; a < x.Attempts.size(); ++a) {
            // The bar goes in before every attempt but the first, so a silent attempt leaves only
            // the bar: two attempts with just the second answered read "|T".
            if (a > 0)
                verdicts += '|';
            // Attempts count from 1, and the flag is true for the last one listed. The empty lists
            // that end some cases are there for this: they keep the first attempt from being the
            // last, which the rule may judge differently.
            rule.StartAttempt(static_cast<int>(a) + 1, a + 1 == x.Attempts.size());
            bool taken = false;
            for (const auto &[command, address] : x.Attempts[a]) {
                // Answers listed after the taken one are not offered and get no letter.
                if (taken)
                    break;
                TAnswerFrame answer;
                answer.Command = command;
                answer.Address = address;
                taken = rule.Take(answer);
                verdicts += taken ? 'T' : 'd';
            }
            // A taken answer skips AttemptUnanswered and the remaining attempts, but EndExchange
            // still runs below.
            if (taken)
                break;
            rule.AttemptUnanswered();
        }
        rule.EndExchange();
    }
    return verdicts;
}

// T here is the device test command; the T inside a Verdicts string means an answer taken.
constexpr std::uint16_t T = CMD_TEST_DEVICE, B = CMD_SET_BAUD, I = CMD_ISP_CONTROL,
                        P = CMD_WRITE_PROGRAM;

class EchoRule : public ::testing::TestWithParam<TEchoCase> {};

// Script has to run first, because the checks after it read what the last exchange left in the
// rule. TakeNoEchoNews clears the news as it returns it, hence the second call.
TEST_P(EchoRule, TakesTheRequestsAnswerAndDropsStaleOnes) {
    const TEchoCase &c = GetParam();
    TEchoRule rule;
    EXPECT_EQ(Script(rule, c.Exchanges), c.Verdicts);
    EXPECT_EQ(rule.NeedsGuard(), c.Guard);
    EXPECT_EQ(rule.TakeNoEchoNews(), c.NoEchoNews);
    EXPECT_FALSE(rule.TakeNoEchoNews()) << "the news is told once";
}

// An update at 57600 baud: device test, rate change, programming mode.
std::vector<TExchange> Opening(TCarried test, TCarried baud, TCarried isp) {
    // The rate request carries the baud rate in its address field. The programming answer is
    // listed for three attempts, but once the first is taken the others are not played, so the
    // opening adds just three verdicts.
    return {{T, 0, {{test}}}, {B, 57600, {{baud}}}, {I, 0, {{isp}, {isp}, {isp}}}};
}

// The first list is taken by value, so it can be extended and returned while the caller's own
// stays as it was.
std::vector<TExchange> With(std::vector<TExchange> a, const std::vector<TExchange> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const TCarried kTest{T, 0}, kBaud{B, 57600}, kIsp{I, 0};

// To read a case, take PresumedBlockEchoGivenUpAfterOneWait: the opening and block 0 give "T T T
// T", block 0x100 drops address 0 on its first attempt and takes it on the second, "d|T", and
// block 0x200 takes address 0 at once, "T".
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoRule,
    ::testing::Values(
        TEchoCase{"StaleBlockAnswerDroppedOnceTheEchoIsLearnt",
                  With(Opening(kTest, kBaud, kIsp), {{P, 0, {{{P, 0}}}},
                                                     {P, 0x100, {{{P, 0x100}}}},
                                                     {P, 0x200, {{{P, 0x100}, {P, 0x200}}}}}),
                  "T T T T T dT"},
        TEchoCase{"AnotherCommandOfTheJobIsStaleBeforeAnythingIsLearnt",
                  {{T, 0, {{{P, 0x300}, {T, 0}}}}},
                  "dT"},
        TEchoCase{"DuplicateOfTheFirstBlocksAnswerDroppedAtTheSecond",
                  {{T, 0, {{kTest}}},
                   {I, 0, {{kIsp}}},
                   {P, 0, {{{P, 0}}}},
                   {P, 0x100, {{{P, 0}, {P, 0x100}}, {}, {}}}},
                  "T T T dT"},
        TEchoCase{"ZerosInstrumentKeepsThePlainRule",
                  {{T, 0, {{{0, 0}}}},
                   {B, 57600, {{{0, 0}}}},
                   {I, 0, {{{0, 0}}}},
                   {P, 0, {{{0, 0}}}},
                   {P, 0x100, {{{0, 0}}, {}, {}}},
                   {I, 0xFFFFFFFF, {{{0, 0}}}}},
                  "T T T T T T",
                  true},
        TEchoCase{"PresumedBlockEchoGivenUpAfterOneWait",
                  With(Opening(kTest, kBaud, kIsp), {{P, 0, {{{P, 0}}}},
                                                     {P, 0x100, {{{P, 0}}, {{P, 0}}, {}}},
                                                     {P, 0x200, {{{P, 0}}}}}),
                  "T T T T d|T T", true},
        TEchoCase{"MismatchAroundARetryLeavesLearningOn",
                  {{T, 0, {{kTest}}},
                   {I, 1, {{}, {{I, 1}}}},
                   {P, 0x1000, {{{P, 0x1234}}}},
                   {P, 0x1100, {{{P, 0x1100}}}},
                   {P, 0x1200, {{{P, 0x1234}, {P, 0x1200}}}}},
                  "T |T T T dT"},
        TEchoCase{"LastAttemptTakesAGuessedStaleAddress",
                  {{T, 0, {{kTest}}}, {I, 0, {{kIsp}}}, {I, 0xFFFFFFFF, {{{I, 0}}}}},
                  "T T T",
                  true},
        TEchoCase{"GuardAfterARetryOnlyWhereStaleAnswersCannotBeToldApart",
                  {{T, 0, {{{0, 0}}}}, {I, 0, {{}, {{0, 0}}}}},
                  "T |T",
                  true,
                  true},
        TEchoCase{"NoGuardAfterARetryOnAnEchoingInstrument",
                  With(Opening(kTest, kBaud, kIsp), {{P, 0x100, {{}, {{P, 0x100}}}}}), "T T T |T"}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
