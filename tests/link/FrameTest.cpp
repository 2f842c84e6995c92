// Request frames byte for byte.
#include "link/protocol/Frame.h"
#include "HexBytes.h"

#include <gtest/gtest.h>

using namespace qx715;
using qx715::test::Hex;
using qx715::test::ToHex;

namespace {

// Compares the frames BuildRequest makes with literal byte strings. Each TRequestCase becomes one
// run of the parameterized test, which builds into a local buffer and compares hex texts, so a
// mismatch prints both frames. The rows fix the header layout: command at byte 2, address at 4 and
// payload length at 8, low byte first, then the check at 10. A separate test covers a 256-byte
// block.
struct TRequestCase {
    const char *Name;
    std::uint16_t Command;
    std::uint32_t Address;
    std::vector<std::uint8_t> Payload;
    bool Serial;
    const char *Bytes;
};

class RequestFrame : public ::testing::TestWithParam<TRequestCase> {};

TEST_P(RequestFrame, IsBuiltByteForByte) {
    const TRequestCase &c = GetParam();
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    const std::size_t n =
        BuildRequest(frame, c.Command, c.Address, c.Payload.data(), c.Payload.size(), c.Serial);
    EXPECT_EQ(ToHex(frame, n), ToHex(Hex(c.Bytes)));
    // Byte 10 is the XOR of bytes 0 to 9 and byte 11 is 0, so the twelve cancel out. In IspData,
    // 03 ^ FF ^ 2F ^ 01 = D2, the value stored.
    EXPECT_EQ(XorBytes(frame, 12), 0) << "every request header XORs to zero";
}

// Serial adds a check byte only behind a payload: {1, 2, 3} gives 1 ^ 2 ^ 3 = 00 as byte 16, while
// an empty payload ends at 12 bytes either way.
INSTANTIATE_TEST_SUITE_P(
    WorkedRequests, RequestFrame,
    ::testing::Values(
        TRequestCase{
            "IspData", CMD_ISP_CONTROL, 1, {}, true, "03 FF 2F 00 01 00 00 00 00 00 D2 00"},
        TRequestCase{
            "IspProgram", CMD_ISP_CONTROL, 0, {}, true, "03 FF 2F 00 00 00 00 00 00 00 D3 00"},
        TRequestCase{
            "IspEnd", CMD_ISP_CONTROL, 0xFFFFFFFF, {}, true, "03 FF 2F 00 FF FF FF FF 00 00 D3 00"},
        TRequestCase{
            "SetBaud57600", CMD_SET_BAUD, 57600, {}, true, "03 FF 2B 00 00 E1 00 00 00 00 36 00"},
        TRequestCase{"WriteDataSerial",
                     CMD_WRITE_DATA,
                     0,
                     {1, 2, 3},
                     true,
                     "03 FF 30 00 00 00 00 00 03 00 CF 00 01 02 03 00"},
        TRequestCase{"WriteDataUdpHasNoCheckByte",
                     CMD_WRITE_DATA,
                     0,
                     {1, 2, 3},
                     false,
                     "03 FF 30 00 00 00 00 00 03 00 CF 00 01 02 03"},
        TRequestCase{"NoPayloadUdpIsTwelveBytes",
                     CMD_ISP_CONTROL,
                     0,
                     {},
                     false,
                     "03 FF 2F 00 00 00 00 00 00 00 D3 00"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(RequestFrame, FullBlockOnSerialIs269Bytes) {
    std::vector<std::uint8_t> payload(256);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    const std::size_t n = BuildRequest(frame, CMD_WRITE_PROGRAM, 0x100, payload.data(), 256, true);
    // 12 header bytes, 256 of payload and 1 check byte; the checks below read that far into the
    // frame.
    ASSERT_EQ(n, 269u);
    EXPECT_EQ(ToHex(frame, 12), "03 FF 2E 00 00 01 00 00 00 01 D2 00");
    EXPECT_EQ(XorBytes(frame + 12, 257), 0) << "payload and its check byte XOR to zero";
}

} // namespace
