// The answer assembler fed chunk by chunk.
#include "HexBytes.h"
#include "link/protocol/Frame.h"

#include <gtest/gtest.h>

using namespace qx715;
using qx715::test::Hex;

namespace {

// Feeds the chunks in order and returns, per chunk, whether the answer counted as accepted.
std::vector<bool> Feed(TRxState &rx, const std::vector<std::string> &chunks) {
    std::vector<bool> accepted;
    // The same rx goes through each call, so an answer may be spread over several chunks; the
    // result has one entry per chunk, not per answer.
    for (const auto &c : chunks) {
        const auto bytes = Hex(c);
        accepted.push_back(GatherChunk(rx, bytes.data(), bytes.size()));
    }
    return accepted;
}

// Header only, with length 0: 03 ^ FF ^ 2F = D3 in byte 10.
const char *kEmptyAnswer = "03 FF 2F 00 00 00 00 00 00 00 D3 00";
// 12 header bytes, 4 of payload and the check byte, 17 in all: 4C ^ 50 ^ 43 ^ 20 = 7F.
const char *kFourByteAnswer = "03 FF 20 00 00 00 00 00 04 00 D8 00 4C 50 43 20 7F";

// One feeding script. Accepted needs as many entries as Chunks, since the two are compared as
// whole vectors.
struct TGatherCase {
    const char *Name;
    std::vector<std::string> Chunks;
    std::vector<bool> Accepted; // after each chunk
    std::int32_t Expected;      // FRxExpected at the end
};

class Gather : public ::testing::TestWithParam<TGatherCase> {};

// Checks the verdict after each chunk and then the payload length left in rx. That length is 0
// after a refusal, even where the header announced 4 bytes.
TEST_P(Gather, AcceptsOnlyCompleteValidAnswers) {
    const TGatherCase &c = GetParam();
    TRxState rx;
    EXPECT_EQ(Feed(rx, c.Chunks), c.Accepted);
    EXPECT_EQ(rx.FRxExpected, c.Expected);
}

// The header test is that all 12 bytes XOR to zero, so D3 passes in byte 11 as well as in byte 10.
// Noise without a 03 is skipped, but a 03 in noise is taken as a start: the twelve bytes 03 11 ..
// BB XOR to 12, not 0, and the good answer behind them in that chunk goes too. Once an answer with
// payload is accepted, later chunks leave it as it is and still report true.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gather,
    ::testing::Values(
        TGatherCase{"EmptyAnswerCompleteAtTwelfthByte",
                    {"03 FF 2F 00 00 00 00 00 00 00 D3", "00"},
                    {false, true},
                    0},
        TGatherCase{
            "ThirteenthByteIsNotACheckByte", {std::string(kEmptyAnswer) + " 55"}, {true}, 0},
        TGatherCase{
            "HeaderCheckSplitOverBytes10And11", {"03 FF 2F 00 00 00 00 00 00 00 00 D3"}, {true}, 0},
        TGatherCase{"BadHeaderRefusedWhateverTheLength",
                    {"03 FF 2F 00 00 00 00 00 00 00 D4 00"},
                    {false},
                    0},
        TGatherCase{"FourBytePayloadNeedsItsSeventeenthByte",
                    {"03 FF 20 00 00 00 00 00 04 00 D8 00 4C 50 43 20", "7F"},
                    {false, true},
                    4},
        TGatherCase{"SplitIntoSingleBytes",
                    {"03", "FF", "20", "00", "00", "00", "00", "00", "04", "00", "D8", "00", "4C",
                     "50", "43", "20", "7F"},
                    {false, false, false, false, false, false, false, false, false, false, false,
                     false, false, false, false, false, true},
                    4},
        TGatherCase{"NoiseBeforeStartIsDropped",
                    {"00 7E 41", std::string(kFourByteAnswer)},
                    {false, true},
                    4},
        TGatherCase{"StartByteInNoiseLosesTheWholeChunk",
                    {std::string("03 11 22 33 44 55 66 77 00 00 AA BB ") + kEmptyAnswer},
                    {false},
                    0},
        TGatherCase{"BadPayloadCheckRefused",
                    {"03 FF 20 00 00 00 00 00 04 00 D8 00 4C 50 43 20 7E"},
                    {false},
                    0},
        TGatherCase{"AllZeroPayloadNeedsZeroCheck",
                    {"03 FF 30 00 00 00 00 00 02 00 CE 00 00 00 00"},
                    {true},
                    2},
        TGatherCase{"AcceptedAnswerWithPayloadStopsGathering",
                    {kFourByteAnswer, "03 FF 00 00"},
                    {true, true},
                    4}),
    [](const auto &info) { return std::string(info.param.Name); });

// A refusal must leave rx ready for a new start. Here D4 stands where D3 belongs, and the next
// chunk is judged afresh with the same state.
TEST(Gather, GoodAnswerAfterRefusedOneInNextChunkIsAccepted) {
    TRxState rx;
    EXPECT_EQ(Feed(rx, {"03 FF 2F 00 00 00 00 00 00 00 D4 00", kEmptyAnswer}),
              (std::vector<bool>{false, true}));
}

// 12 + 4084 + 1 = 4097 bytes, one more than the 4096 that FRxCount may reach. The header itself is
// valid, so the size alone keeps this answer from completing.
TEST(Gather, HeaderAnnouncing4084BytesNeverCompletes) {
    TRxState rx;
    std::uint8_t header[12] = {0x03, 0xFF, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLe16(header + 8, 4084);
    // The check covers bytes 0 to 9, so the length has to be in place before it is computed.
    header[10] = XorBytes(header, 10);
    ASSERT_FALSE(GatherChunk(rx, header, 12));
    // Zeros would pass the payload check, and 5000 of them are more than the header announces, so
    // neither bad content nor too little data explains a refusal.
    std::vector<std::uint8_t> filler(5000, 0x00);
    bool accepted = false;
    for (std::size_t i = 0; i < filler.size(); i += 100)
        accepted = accepted || GatherChunk(rx, filler.data() + i, 100);
    EXPECT_FALSE(accepted);
    EXPECT_LE(rx.FRxCount, 4096);
}

// The other side of that limit: 12 + 4083 + 1 = 4096 bytes, handed over in a single chunk.
TEST(Gather, LargestAnswerOf4083BytesFillsTheBuffer) {
    TRxState rx;
    std::vector<std::uint8_t> answer(12 + 4083 + 1, 0x00);
    answer[0] = 0x03;
    answer[1] = 0xFF;
    PutLe16(answer.data() + 8, 4083);
    answer[10] = XorBytes(answer.data(), 10);
    // The only payload byte that is not zero, so the payload's XOR, and with it the check byte at
    // the end, is 5A.
    answer[12] = 0x5A;
    answer.back() = 0x5A;
    EXPECT_TRUE(GatherChunk(rx, answer.data(), answer.size()));
    EXPECT_EQ(rx.FRxExpected, 4083);
}

} // namespace
