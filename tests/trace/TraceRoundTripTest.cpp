// Every kind of trace line, written with the trace's own words, timestamp, dump and file
// layout, and read back by the decoder: the two sides agree on each line kind.
#include "link/protocol/CommTypes.h"
#include "link/protocol/Frame.h"
#include "link/trace/Trace.h"
#include "link/trace/TraceDecode.h"
#include "link/trace/TraceWords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qx715 {
namespace {

using TBytes = std::vector<std::uint8_t>;
using namespace std::chrono;

// Builds into a buffer of FRAME_BUFFER_SIZE bytes, then cuts it to the length BuildRequest
// returns, so the vector's size is the frame's exact length. Send and Receive print that size and
// dump that many bytes.
TBytes Request(std::uint16_t command, std::uint32_t address, const TBytes &payload, bool serial) {
    TBytes frame(FRAME_BUFFER_SIZE);
    frame.resize(
        BuildRequest(frame.data(), command, address, payload.data(), payload.size(), serial));
    return frame;
}

// Byte i is (7 * i + 1) mod 256: index 36 gives 253 and index 37 wraps from 260 to 4. As 7 is odd,
// a value returns only after 256 bytes, so a dump line lost, repeated or out of place changes the
// decoded bytes.
TBytes Block(std::size_t size) {
    TBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// Writes lines the way the link does, at times the test chooses.
class TWriter {
public:
    TTraceText Trace;

    // The stamp is joined on with no separator, so any space between the two has to come from the
    // text or from the stamp itself.
    void Link(const std::string &text, int ms) { Trace.Add(text + Stamp(ms)); }
    void Send(const TBytes &frame, int ms) {
        Trace.Add(TRACE_SEND_PREFIX + std::to_string(frame.size()) + TRACE_SEND_SUFFIX + Stamp(ms));
        Trace.AddHexDump(frame.data(), frame.size());
    }
    // One call stands for one read from the link: the chunk may be part of a frame, and the count
    // in its line is the chunk's size, not the frame's.
    void Receive(const TBytes &chunk, int ms) {
        Trace.Add(TRACE_RECEIVE_PREFIX + std::to_string(chunk.size()) + TRACE_RECEIVE_SUFFIX +
                  Stamp(ms));
        Trace.AddHexDump(chunk.data(), chunk.size());
    }

private:
    static std::string Stamp(int ms) {
        // A fixed moment, so a day or second boundary cannot fall between two lines.
        const system_clock::time_point base = system_clock::from_time_t(1766400000);
        return TraceTimestampAt(base + milliseconds(ms));
    }
};

// Text is compared for every kind, so entries for frames keep it empty. Bytes is compared only for
// frames, so link entries leave it empty.
struct TExpected {
    TTraceKind Kind;
    int Ms;           // after the first line
    std::string Text; // link lines, in UTF-8
    TBytes Bytes;     // frames
};

struct TCase {
    const char *Name;
    std::function<void(TWriter &)> Write;
    std::vector<TExpected> Frames;
};

// These frames must stay above kCases: objects at namespace scope in one source file are
// initialised from top to bottom, and kCases copies their bytes into its expected entries.
const TBytes kProbe = Request(CMD_TEST_DEVICE, 0, {'S', 'Y', 'N', 'C', 'H', 'R', 'O', ' '}, true);
const TBytes kAnswer = Request(CMD_TEST_DEVICE, 0, {'L', 'P', 'C', ' '}, true);
const TBytes kBlock = Request(CMD_WRITE_PROGRAM, 0x100, Block(BLOCK_SIZE), true);
const TBytes kDatagram = Request(CMD_WRITE_DATA, 0x1000, Block(BLOCK_SIZE), false);
// The ISP action travels in the address field and the payload is empty, so this frame covers a
// length of zero.
const TBytes kIspEnd = Request(CMD_ISP_CONTROL, ISP_END_PROGRAM, {}, true);

const std::vector<TCase> kCases = {
    {"SerialOpenAndClose",
     [](TWriter &w) {
         w.Link(TRACE_OPEN_PREFIX + TraceName("/dev/ttyUSB0"), 0);
         w.Link(TRACE_CLOSE_PREFIX + TraceName("/dev/ttyUSB0"), 1250);
     },
     {{TTraceKind::tkLink, 0, "OPEN /dev/ttyUSB0", {}},
      {TTraceKind::tkLink, 1250, "CLOSE /dev/ttyUSB0", {}}}},
    {"PortNameInGbkShowsInUtf8",
     [](TWriter &w) { w.Link(TRACE_OPEN_PREFIX + TraceName("串口 1"), 0); },
     {{TTraceKind::tkLink, 0, "OPEN 串口 1", {}}}},
    {"PortThatWouldNotOpen",
     [](TWriter &w) { w.Link(std::string(TRACE_OPEN_FAILED_PREFIX) + "Permission denied", 0); },
     {{TTraceKind::tkLink, 0, "OPEN FAILED Permission denied", {}}}},
    // The tool's own notes belong to no exchange: the request before one still gets its answer.
    {"NotesOfTheTool",
     [](TWriter &w) {
         w.Link(TRACE_OPEN_PREFIX + TraceName("/dev/ttyUSB0"), 0);
         w.Send(kProbe, 30);
         w.Link(std::string(TRACE_WARNING_PREFIX) + "the answers do not name every request", 31);
         w.Receive(kAnswer, 40);
         w.Link(TRACE_RATE_PREFIX + std::to_string(12345) + TRACE_RATE_REFUSED +
                    TraceName("/dev/ttyUSB0"),
                41);
         w.Link(std::string(TRACE_ERROR_PREFIX) + "Socket error: Connection refused", 42);
     },
     {{TTraceKind::tkLink, 0, "OPEN /dev/ttyUSB0", {}},
      {TTraceKind::tkSent, 30, "", kProbe},
      {TTraceKind::tkNote, 31, "WARNING the answers do not name every request", {}},
      {TTraceKind::tkReceived, 40, "", kAnswer},
      {TTraceKind::tkNote, 41, "RATE 12345 NOT SUPPORTED BY /dev/ttyUSB0", {}},
      {TTraceKind::tkNote, 42, "ERROR Socket error: Connection refused", {}}}},
    {"RequestAndAnswerInOneChunk",
     [](TWriter &w) {
         w.Send(kProbe, 0);
         w.Receive(kAnswer, 8);
     },
     {{TTraceKind::tkSent, 0, "", kProbe}, {TTraceKind::tkReceived, 8, "", kAnswer}}},
    {"AnswerSplitOverChunks",
     [](TWriter &w) {
         w.Send(kProbe, 0);
         // Five bytes end inside the header: the address starts at offset 4, so the first chunk
         // holds just one of its four bytes and the decoder has to carry the rest over.
         w.Receive(TBytes(kAnswer.begin(), kAnswer.begin() + 5), 3);
         w.Receive(TBytes(kAnswer.begin() + 5, kAnswer.end()), 9);
     },
     // An answer is dated by the chunk that completes it.
     {{TTraceKind::tkSent, 0, "", kProbe}, {TTraceKind::tkReceived, 9, "", kAnswer}}},
    {"BlockOfSeventeenDumpLines",
     [](TWriter &w) { w.Send(kBlock, 0); },
     {{TTraceKind::tkSent, 0, "", kBlock}}},
    {"RequestWithoutPayload",
     [](TWriter &w) { w.Send(kIspEnd, 0); },
     {{TTraceKind::tkSent, 0, "", kIspEnd}}},
    {"UdpJobWithoutCheckByte",
     [](TWriter &w) {
         w.Link(TRACE_UDP_OPENED, 0);
         w.Send(kDatagram, 30);
         w.Link(TRACE_UDP_CLOSED, 45);
     },
     {{TTraceKind::tkLink, 0, "UDP IS OPENED AT", {}},
      {TTraceKind::tkSent, 30, "", kDatagram},
      {TTraceKind::tkLink, 45, "UDP CLOSED AT", {}}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in TCase's namespace;
// failures then show the case's name.
void PrintTo(const TCase &c, std::ostream *out) {
    *out << c.Name;
}

class TraceRoundTrip : public ::testing::TestWithParam<TCase> {};

TEST_P(TraceRoundTrip, DecoderReadsBackWhatTheWriterWrote) {
    const TCase &c = GetParam();
    TWriter writer;
    c.Write(writer);
    const TTraceDecoded decoded = DecodeTrace(SplitTraceLines(writer.Trace.Text()));

    EXPECT_EQ(decoded.Unrecognised, 0);
    EXPECT_EQ(decoded.NoiseBytes, 0);
    ASSERT_EQ(decoded.Frames.size(), c.Frames.size());
    for (std::size_t i = 0; i < c.Frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const TTraceFrame &got = decoded.Frames[i];
        const TExpected &want = c.Frames[i];
        EXPECT_EQ(got.Kind, want.Kind);
        EXPECT_EQ(got.Ms - decoded.Frames[0].Ms, want.Ms);
        EXPECT_EQ(got.Text, want.Text);
        if (want.Kind == TTraceKind::tkLink || want.Kind == TTraceKind::tkNote)
            continue;
        EXPECT_EQ(got.Bytes, want.Bytes);
        EXPECT_EQ(got.Command, GetLe16(want.Bytes.data() + 2));
        EXPECT_EQ(got.Address, GetLe32(want.Bytes.data() + 4));
        EXPECT_EQ(got.Length, GetLe16(want.Bytes.data() + 8));
        EXPECT_TRUE(got.HeaderOk && got.PayloadOk && got.Complete);
    }
}

INSTANTIATE_TEST_SUITE_P(LineKinds, TraceRoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase> &info) {
                             // The name becomes the last part of the test's name, so it must be
                             // unique among the cases and made of letters and digits.
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace qx715
