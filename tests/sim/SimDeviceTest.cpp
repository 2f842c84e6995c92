// The simulated instrument's protocol core: framing, answers, rate change, modes and memory.
#include "SimTestUtil.h"

#include <gtest/gtest.h>

namespace qx715::sim::test {
namespace {

// The expected frame checks out by hand. The header's XOR byte is 03^FF^20^08 = D4, which brings
// all twelve header bytes to zero. The last byte, 77, is the XOR of the eight payload bytes "LPC
// 2138". The numbers after the marker are little-endian: 20 00 is the command, 08 00 the length.
TEST(SimDevice, AnswersTheDeviceTestWithTheTag) {
    TSimDevice device;
    const auto answers = Feed(device, Probe());
    ASSERT_EQ(answers.size(), 1u);
    const std::vector<std::uint8_t> expected = {0x03, 0xFF, 0x20, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x08, 0x00, 0xD4, 0x00, 'L',  'P',
                                                'C',  ' ',  '2',  '1',  '3',  '8',  0x77};
    EXPECT_EQ(answers[0].Frame, expected);
    EXPECT_TRUE(answers[0].Noise.empty());
    EXPECT_FALSE(answers[0].Unplug);
    // The literal bytes alone would pin the simulator to this test. Running the tool's own
    // receiver over them ties the two sides together, so a change of framing on one side shows up
    // here.
    TRxState rx;
    EXPECT_TRUE(ToolAccepts(answers[0].Frame, rx));

    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Command, CMD_TEST_DEVICE);
    EXPECT_EQ(requests[0].Length, 8);
    // The trailing space belongs to the probe: it makes up the eighth byte that the length field
    // counts.
    EXPECT_EQ(requests[0].Payload, Bytes("SYNCHRO "));
    EXPECT_EQ(requests[0].Baud, LINK_OPEN_BAUD);
    EXPECT_TRUE(requests[0].Answered);
}

// An answer without payload ends after the twelve header bytes, with no check byte behind them.
// Here the header XOR comes out as 03^FF^2F^01 = D2, since the echoed address is the requested
// mode, 1.
TEST(SimDevice, AnswersOtherRequestsEmptyEchoingCommandAndAddress) {
    TSimDevice device;
    const auto answers = Feed(device, Request(CMD_ISP_CONTROL, ISP_DATA));
    ASSERT_EQ(answers.size(), 1u);
    const std::vector<std::uint8_t> expected = {0x03, 0xFF, 0x2F, 0x00, 0x01, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0xD2, 0x00};
    EXPECT_EQ(answers[0].Frame, expected);
}

// Full echoes both fields and None zeroes both. ControlOnly keeps the command throughout but
// returns the address for the rate change and zero for the block writes, so 57600 comes back while
// 0x300 does not.
TEST(SimDevice, EchoModeSetsWhatAnswersCarry) {
    struct TCase {
        TSimEcho FEcho;
        std::uint16_t FCommand; // of the request
        std::uint32_t FAddress; // of the request
        std::uint16_t FCarriedCommand;
        std::uint32_t FCarriedAddress;
    };
    const TCase cases[] = {
        {TSimEcho::Full, CMD_WRITE_PROGRAM, 0x300, CMD_WRITE_PROGRAM, 0x300},
        {TSimEcho::ControlOnly, CMD_SET_BAUD, 57600, CMD_SET_BAUD, 57600},
        {TSimEcho::ControlOnly, CMD_WRITE_PROGRAM, 0x300, CMD_WRITE_PROGRAM, 0},
        {TSimEcho::ControlOnly, CMD_WRITE_DATA, 0x300, CMD_WRITE_DATA, 0},
        {TSimEcho::None, CMD_SET_BAUD, 57600, 0, 0},
        {TSimEcho::None, CMD_WRITE_DATA, 0x300, 0, 0},
    };
    for (const TCase &c : cases) {
        TSimDevice device;
        TSimOptions options;
        options.Echo = c.FEcho;
        device.SetOptions(options);
        // A block is answered only in its matching ISP mode, so the mode is entered first. The
        // rate-change rows go through data mode as well, which does not stop their answer.
        Feed(device,
             Request(CMD_ISP_CONTROL, c.FCommand == CMD_WRITE_PROGRAM ? ISP_PROGRAM : ISP_DATA));
        const auto answers = Feed(device, Request(c.FCommand, c.FAddress, {1, 2, 3}));
        ASSERT_EQ(answers.size(), 1u);
        const auto &frame = answers[0].Frame;
        EXPECT_EQ(GetLe16(frame.data() + 2), c.FCarriedCommand) << c.FAddress;
        EXPECT_EQ(GetLe32(frame.data() + 4), c.FCarriedAddress) << c.FAddress;
        // The XOR must be computed over the fields the answer really carries. Had it been taken
        // before the echo mode changed them, the twelve bytes would no longer cancel out.
        EXPECT_EQ(XorBytes(frame.data(), FRAME_HEADER_SIZE), 0);
    }
}

// Over UDP the frame ends with its payload: 12 + 8 = 20 bytes against 21 on the serial line.
TEST(SimDevice, DatagramAnswerHasNoCheckByte) {
    TSimDevice device;
    const auto request = Probe(false);
    const auto answer = device.FeedDatagram(request.data(), request.size());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->Frame.size(), FRAME_HEADER_SIZE + 8);
    EXPECT_EQ(Bytes("LPC 2138"),
              std::vector<std::uint8_t>(answer->Frame.begin() + 12, answer->Frame.end()));

    // A datagram carrying the serial check byte is not a request.
    const auto serial = Probe(true);
    EXPECT_FALSE(device.FeedDatagram(serial.data(), serial.size()));
    // The refused datagram is not logged either, so the count stays at the one good probe.
    EXPECT_EQ(device.Requests().size(), 1u);
}

TEST(SimDevice, GathersSplitRequestsAndSkipsNoise) {
    TSimDevice device;
    // The noise ends in FF, the second byte of the frame marker, directly before the probe's 03
    // FF. The parser must not lock on to half a marker.
    std::vector<std::uint8_t> stream = {0x00, 0x55, 0xFF};
    const auto probe = Probe();
    stream.insert(stream.end(), probe.begin(), probe.end());
    const auto isp = Request(CMD_ISP_CONTROL, ISP_PROGRAM);
    stream.insert(stream.end(), isp.begin(), isp.end());

    std::size_t answered = 0;
    // Answers are summed over all calls because a call that does not complete a request returns an
    // empty list. The parser therefore has to keep its partial frame between calls.
    for (std::uint8_t byte : stream) // one byte per read, the worst a port can do
        answered += device.FeedSerial(&byte, 1).size();
    EXPECT_EQ(answered, 2u);
    EXPECT_EQ(device.IspMode(), static_cast<int>(ISP_PROGRAM));

    // Both in one read.
    std::vector<std::uint8_t> both = probe;
    // One call must go on parsing after the first complete frame. Stopping there would leave the
    // second request unanswered until more bytes came.
    both.insert(both.end(), isp.begin(), isp.end());
    EXPECT_EQ(Feed(device, both).size(), 2u);
}

// Each damaged stream is followed by a good request, and exactly that one has to be answered.
// Damaged requests leave no trace in the log, unlike well-formed requests that the device refuses.
TEST(SimDevice, IgnoresDamagedRequestsAndFindsTheNextOne) {
    struct TCase {
        const char *FName;
        std::size_t FIndex; // byte of the probe to damage
        int FValue;         // -1: the byte is lost, with the two after it
    };
    // Between them the rows break each check: the marker, the header XOR (a changed command upsets
    // it too), the payload XOR, and the length. In the last row 18 of 21 bytes remain, so the
    // first three bytes of the good request are taken as the end of the payload.
    const TCase cases[] = {{"marker", 1, 0xFE},           {"header xor", 10, 0x00},
                           {"byte 11", 11, 0x01},         {"command", 2, 0x21},
                           {"payload", 12, 'X'},          {"check byte", 20, 0x00},
                           {"lost payload bytes", 14, -1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.FName);
        TSimDevice device;
        auto stream = Probe();
        if (c.FValue < 0)
            stream.erase(stream.begin() + c.FIndex, stream.begin() + c.FIndex + 3);
        else
            stream[c.FIndex] = static_cast<std::uint8_t>(c.FValue);
        // The good request's first bytes complete the damaged one's length: the parser must
        // look for it inside what it already took.
        const auto good = Request(CMD_ISP_CONTROL, ISP_DATA);
        stream.insert(stream.end(), good.begin(), good.end());
        const auto answers = Feed(device, stream);
        ASSERT_EQ(answers.size(), 1u);
        // Byte 2 is the low byte of the command, enough here because the command fits in one byte.
        EXPECT_EQ(answers[0].Frame[2], CMD_ISP_CONTROL);
        ASSERT_EQ(device.Requests().size(), 1u);
    }

    // A well-formed header announcing more than a request can hold must not swallow what
    // follows while the parser waits for its payload.
    TSimDevice device;
    std::vector<std::uint8_t> stream(FRAME_HEADER_SIZE);
    // One byte over the limit is the smallest length to be refused. A parser that believed it
    // would wait for the payload and count the twelve bytes of the good request towards it.
    BuildHeader(stream.data(), CMD_WRITE_DATA, 0, MAX_REQUEST_PAYLOAD + 1);
    const auto good = Request(CMD_ISP_CONTROL, ISP_DATA);
    stream.insert(stream.end(), good.begin(), good.end());
    EXPECT_EQ(Feed(device, stream).size(), 1u);
}

TEST(SimDevice, AnswersRateChangeAtTheOldRateThenSwitches) {
    TSimDevice device;
    // The new rate travels in the address field, and the request has no payload.
    const auto answers = Feed(device, Request(CMD_SET_BAUD, 115200));
    ASSERT_EQ(answers.size(), 1u);
    // An answer carries the rate it has to be sent at. It must be taken before the switch, or the
    // tool, still listening at 9600, could not read the confirmation.
    EXPECT_EQ(answers[0].Baud, 9600);
    EXPECT_EQ(answers[0].Frame.size(), FRAME_HEADER_SIZE);
    EXPECT_EQ(device.Baud(), 115200);

    Feed(device, Probe());
    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The log keeps the rate in force when each request came, so the rate change itself stands at
    // 9600 and the probe after it at 115200.
    EXPECT_EQ(requests[0].Baud, 9600);
    EXPECT_EQ(requests[1].Baud, 115200);

    // Ending an update restarts the instrument: the answer still at the fast rate, then 9600.
    Feed(device, Request(CMD_ISP_CONTROL, ISP_PROGRAM));
    const auto end = Feed(device, Request(CMD_ISP_CONTROL, ISP_END_PROGRAM));
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].Baud, 115200);
    EXPECT_EQ(device.Baud(), LINK_OPEN_BAUD);
}

TEST(SimDevice, StoresBlocksOnlyInTheirMode) {
    const std::vector<std::uint8_t> block(BLOCK_SIZE, 0x5A);
    struct TStep {
        std::uint16_t FCommand;
        std::uint32_t FAddress;
        bool FWithBlock;
        bool FAnswered;
    };
    // The rows form one sequence on one device: each answer depends on the mode the rows above
    // have set, so rows cannot be moved or run alone.
    const TStep steps[] = {
        {CMD_WRITE_PROGRAM, 0, true, false}, // before any ISP mode
        {CMD_WRITE_DATA, 0, true, false},
        {CMD_ISP_CONTROL, ISP_PROGRAM, false, true},
        {CMD_WRITE_PROGRAM, 0x200, true, true},
        {CMD_WRITE_DATA, 0, true, false}, // data block in program mode
        {CMD_ISP_CONTROL, ISP_DATA, false, true},
        {CMD_WRITE_PROGRAM, 0, true, false}, // program block in data mode
        {CMD_WRITE_DATA, 0x1000, true, true},
        {0x41, 0x1100, true, true}, // any other command in data mode is a data block
        {CMD_ISP_CONTROL, ISP_END_PROGRAM, false, true},
    };
    TSimDevice device;
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.FCommand);
        const auto answers =
            Feed(device, Request(step.FCommand, step.FAddress,
                                 step.FWithBlock ? block : std::vector<std::uint8_t>{}));
        EXPECT_EQ(answers.size(), step.FAnswered ? 1u : 0u);
    }
    EXPECT_FALSE(device.ProgramEnded()); // the end came in data mode

    // Memory grows up to the end of the highest block, and the gap below it reads FF. The refused
    // blocks were aimed at address 0, where a wrongly stored one would show as 5A instead of FF.
    std::vector<std::uint8_t> program(0x200, 0xFF);
    program.insert(program.end(), block.begin(), block.end());
    EXPECT_EQ(device.ProgramMemory(), program);
    // The blocks at 0x1000 and 0x1100 lie end to end. The second came under command 0x41 and is
    // stored just like a regular data block.
    std::vector<std::uint8_t> data(0x1000, 0xFF);
    data.insert(data.end(), block.begin(), block.end());
    data.insert(data.end(), block.begin(), block.end());
    EXPECT_EQ(device.DataArea(), data);

    const auto requests = device.Requests();
    // Refused requests are logged too, marked as unanswered, so the log has one entry for each
    // step.
    ASSERT_EQ(requests.size(), std::size(steps));
    EXPECT_FALSE(requests[0].Answered);
    EXPECT_TRUE(requests[3].Answered);
}

// Writing a block does not set the ended flag; the closing request does, and it also drops the
// mode back to none. The step test above covers the other side, a closing that comes in data mode.
TEST(SimDevice, EndsTheProgramUpdateOnlyAfterProgramMode) {
    TSimDevice device;
    Feed(device, Request(CMD_ISP_CONTROL, ISP_PROGRAM));
    Feed(device, Request(CMD_WRITE_PROGRAM, 0, std::vector<std::uint8_t>(BLOCK_SIZE, 1)));
    EXPECT_FALSE(device.ProgramEnded());
    EXPECT_EQ(Feed(device, Request(CMD_ISP_CONTROL, ISP_END_PROGRAM)).size(), 1u);
    EXPECT_TRUE(device.ProgramEnded());
    EXPECT_EQ(device.IspMode(), SIM_ISP_NONE);
}

TEST(SimDevice, RefusesBlocksPastTheMemoryLimit) {
    TSimDevice device;
    Feed(device, Request(CMD_ISP_CONTROL, ISP_PROGRAM));
    // This is the lowest address that no longer fits. The block's last byte would land at
    // SIM_MEMORY_LIMIT itself, one past the last valid offset. The block is refused whole, so the
    // memory stays empty rather than holding the part that fits.
    const auto address = static_cast<std::uint32_t>(SIM_MEMORY_LIMIT - BLOCK_SIZE + 1);
    EXPECT_TRUE(
        Feed(device, Request(CMD_WRITE_PROGRAM, address, std::vector<std::uint8_t>(BLOCK_SIZE)))
            .empty());
    EXPECT_TRUE(device.ProgramMemory().empty());
}

// Everything Reset has to undo is set up first: rate, mode, memory, log, a used-up fault and a
// partial frame.
TEST(SimDevice, ResetReturnsToPowerOn) {
    TSimDevice device;
    device.AddFault({TSimFaultKind::NoAnswer, CMD_TEST_DEVICE, 0, 1});
    Feed(device, Request(CMD_SET_BAUD, 57600));
    Feed(device, Request(CMD_ISP_CONTROL, ISP_PROGRAM));
    Feed(device, Request(CMD_WRITE_PROGRAM, 0, std::vector<std::uint8_t>(BLOCK_SIZE)));
    // This probe spends the rule's single hit. The silence after the reset then proves that the
    // hit counter was wound back.
    EXPECT_TRUE(Feed(device, Probe()).empty());
    Feed(device, {0x03, 0xFF}); // half a frame in the parser

    device.Reset();
    EXPECT_EQ(device.Baud(), LINK_OPEN_BAUD);
    EXPECT_EQ(device.IspMode(), SIM_ISP_NONE);
    EXPECT_TRUE(device.ProgramMemory().empty());
    EXPECT_TRUE(device.Requests().empty());
    // The fault stays and counts again; the stale half frame is gone.
    EXPECT_TRUE(Feed(device, Probe()).empty());
    EXPECT_EQ(Feed(device, Probe()).size(), 1u);
}

} // namespace
} // namespace qx715::sim::test
