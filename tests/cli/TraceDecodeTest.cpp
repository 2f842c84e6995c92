// `qx715 trace` on traces laid out line by line with the link's own dump and frame builders.
#include "link/trace/TraceDecode.h"
#include "CliTestUtil.h"
#include "TempDir.h"
#include "cli/views/TraceReport.h"
#include "link/protocol/CommTypes.h"
#include "link/protocol/Frame.h"
#include "link/trace/Trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sstream>

namespace qx715::test {
namespace {

using namespace cli;

// Builds a trace the way the engine writes one, with stamps the test chooses.
class TTraceBuilder {
public:
    // Open to the tests, so that one can add a line no builder method would write or save the
    // lines to a file.
    std::vector<std::string> Lines;

    // Milliseconds count from 10:00:00, so 640 gives "10:00:00 640" and 3000 gives "10:00:03 000".
    // The seconds wrap at 60 without moving the minute: a time of 60000 or more would step back to
    // the start, so tests stay below that.
    static std::string Stamp(int ms) {
        char text[32];
        std::snprintf(text, sizeof text, " 26-12-22 10:00:%02d %03d ", ms / 1000 % 60, ms % 1000);
        return text;
    }
    void Link(const std::string &text, int ms) { Lines.push_back(text + Stamp(ms)); }
    std::vector<std::uint8_t> Send(std::uint16_t command, std::uint32_t address,
                                   std::vector<std::uint8_t> payload, int ms, bool serial = true) {
        // The frame is built in a buffer of the full size and then cut to the length BuildRequest
        // returns. The count in the header line and the hex dump both come from the cut frame, so
        // they agree.
        std::vector<std::uint8_t> frame(FRAME_BUFFER_SIZE);
        frame.resize(
            BuildRequest(frame.data(), command, address, payload.data(), payload.size(), serial));
        Lines.push_back(std::string(TRACE_SEND_PREFIX) + std::to_string(frame.size()) +
                        TRACE_SEND_SUFFIX + Stamp(ms));
        AppendHexDump(Lines, frame.data(), frame.size());
        return frame;
    }
    // One call is one chunk as it came in, not one frame. A test can therefore split an answer
    // over two calls or put noise in front of it.
    void Receive(const std::vector<std::uint8_t> &bytes, int ms) {
        Lines.push_back("RECEIVE " + std::to_string(bytes.size()) + " BYTES" + Stamp(ms));
        AppendHexDump(Lines, bytes.data(), bytes.size());
    }
    // Answers are made with the request builder, always with address 0, which is why the RX lines
    // expected below show addr 0x00000000 even for a block written at 0x100.
    static std::vector<std::uint8_t> Answer(std::uint16_t command,
                                            std::vector<std::uint8_t> payload) {
        std::vector<std::uint8_t> frame(FRAME_BUFFER_SIZE);
        frame.resize(BuildRequest(frame.data(), command, 0, payload.data(), payload.size(), true));
        return frame;
    }
    // Decodes all the lines in one go and returns the printed listing, the reference that the
    // chunked reading of a file is held against.
    std::string Printed() const {
        std::ostringstream out;
        PrintTrace(out, DecodeTrace(Lines));
        return out.str();
    }
};

// The times are picked so that each figure of the summary has one source: two noise bytes, one
// request sent twice, one answer with a bad check and one answer that ends the longest gap.
TEST(TraceDecode, SerialJobWithRetrySplitNoiseAndBadCheck) {
    TTraceBuilder t;
    t.Link("OPEN /dev/ttyUSB0", 0);
    t.Send(CMD_TEST_DEVICE, 0, {'S', 'Y', 'N', 'C', 'H', 'R', 'O', ' '}, 30);
    std::vector<std::uint8_t> tag = TTraceBuilder::Answer(CMD_TEST_DEVICE, {'L', 'P', 'C', ' '});
    // Noise, then the answer split over two chunks.
    std::vector<std::uint8_t> first(tag.begin(), tag.begin() + 5);
    // These two bytes belong to no frame and must come out as the noise count of 2, without
    // spoiling the answer that starts right behind them.
    first.insert(first.begin(), {0x55, 0xAA});
    t.Receive(first, 35);
    // The answer is complete only with this chunk, so it is listed at 38 ms and not at 35: 8 ms
    // after the request sent at 30.
    t.Receive(std::vector<std::uint8_t>(tag.begin() + 5, tag.end()), 38);
    const std::vector<std::uint8_t> block(256, 0x42);
    t.Send(CMD_WRITE_PROGRAM, 0x100, block, 40);  // lost
    t.Send(CMD_WRITE_PROGRAM, 0x100, block, 640); // the retry
    std::vector<std::uint8_t> badPayload = TTraceBuilder::Answer(CMD_WRITE_PROGRAM, {1, 2});
    // Spoils the last byte of the finished frame, so its payload check no longer fits. The frame
    // is still listed and counted as received, but it does not answer the request: its line
    // carries no time, and the good one at 700 is measured from the retry at 640, which gives 60
    // ms.
    badPayload.back() ^= 0xFF;
    t.Receive(badPayload, 650);
    t.Receive(TTraceBuilder::Answer(CMD_WRITE_PROGRAM, {}), 700);
    t.Link("CLOSE /dev/ttyUSB0", 710);

    const std::string text = t.Printed();
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The block sent at 40 ms stays the one request without an answer, since the answer at 700
    // goes to its repeat. The three frames received are the tag, the spoiled answer and the good
    // one.
    const std::vector<std::string> expected{
        "10:00:00.000  --  OPEN /dev/ttyUSB0",
        "10:00:00.030  TX  CMD_TEST_DEVICE    addr 0x00000000  len    8  checks ok",
        "10:00:00.038  RX  CMD_TEST_DEVICE    addr 0x00000000  len    4  checks ok  +8 ms",
        "10:00:00.040  TX  CMD_WRITE_PROGRAM  addr 0x00000100  len  256  checks ok",
        "10:00:00.640  TX  CMD_WRITE_PROGRAM  addr 0x00000100  len  256  checks ok  (repeat)",
        "10:00:00.650  RX  CMD_WRITE_PROGRAM  addr 0x00000000  len    2  BAD payload check",
        "10:00:00.700  RX  CMD_WRITE_PROGRAM  addr 0x00000000  len    0  checks ok  +60 ms",
        "10:00:00.710  --  CLOSE /dev/ttyUSB0",
        "---",
        "frames: 3 sent, 3 received, 1 with bad checks",
        "noise: 2 received bytes outside any answer",
        "repeats of the same request: 1",
        "longest gap between a request and its answer: 60 ms (CMD_WRITE_PROGRAM at 0x00000100, "
        "sent 10:00:00.640)",
        "requests without an answer: 1",
    };
    // Comparing the full list also catches a line too many or one out of order.
    EXPECT_EQ(lines, expected) << text;
}

// With no answers recorded, every request would look unanswered. The report must say that answers
// are not in the trace and leave that count out.
TEST(TraceDecode, UdpTraceHoldsOnlyRequests) {
    TTraceBuilder t;
    t.Link("UDP IS OPENED AT", 0);
    t.Send(CMD_WRITE_DATA, 0x1000, {1, 2, 3}, 10, false);
    t.Link("UDP CLOSED AT", 20);
    // A line of no known form is counted and does not stop the decoding.
    t.Lines.push_back("garbage");
    const std::string text = t.Printed();
    EXPECT_NE(text.find("TX  CMD_WRITE_DATA     addr 0x00001000  len    3  checks ok"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("answers: not in the trace"), std::string::npos) << text;
    EXPECT_EQ(text.find("requests without an answer"), std::string::npos) << text;
    EXPECT_NE(text.find("lines not understood: 1"), std::string::npos) << text;
}

TEST(TraceDecode, ReadsTheFileWithItsCrLf) {
    TTraceBuilder t;
    t.Link("OPEN COM3", 0);
    t.Send(CMD_ISP_CONTROL, ISP_DATA, {}, 5);
    TTempDir dir;
    SaveTraceFile(t.Lines, dir / "debug.log");
    const TCliRun run = RunInProcess({"trace", dir / "debug.log"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_NE(run.Out.find("TX  CMD_ISP_CONTROL    addr 0x00000001  len    0  checks ok"),
              std::string::npos)
        << run.Out;
    // This trace is of a serial port, so here the missing answer does count, unlike in the UDP
    // case.
    EXPECT_NE(run.Out.find("requests without an answer: 1"), std::string::npos) << run.Out;
    // A file that cannot be read ends with 2, the same exit code as a file that is no trace.
    EXPECT_EQ(RunInProcess({"trace", dir / "missing.log"}).Exit, 2);
}

// A trace much longer than the command's chunks, its line ends falling anywhere across them:
// the listing read a chunk at a time is the one of the whole file, and a port name that holds
// control characters is shown written out.
TEST(TraceDecode, AFileReadInChunksListsAsTheWholeFile) {
    TTraceBuilder t;
    t.Link("OPEN /dev/evil\x1b]0;pwned\x07", 0);
    const std::vector<std::uint8_t> answer = TTraceBuilder::Answer(CMD_WRITE_PROGRAM, {});
    // The payload length runs from 0 to 255 and starts again, so the dumps differ in length and
    // the line ends keep shifting against the chunk borders. Each answer comes 1 ms after its
    // request, and the last one at 2098 ms, before the closing line at 3000.
    for (int block = 0; block < 700; ++block) {
        t.Send(CMD_WRITE_PROGRAM, 0x100u * block, std::vector<std::uint8_t>(block % 256, 0x42),
               block * 3);
        t.Receive(answer, block * 3 + 1);
    }
    t.Link("CLOSE /dev/evil", 3000);
    TTempDir dir;
    SaveTraceFile(t.Lines, dir / "debug.log");
    // Guards the test itself: a file of 262144 bytes or less might be read in too few chunks to
    // prove anything.
    ASSERT_GT(std::filesystem::file_size(dir / "debug.log"), 4u * 64 * 1024);
    const TCliRun run = RunInProcess({"trace", dir / "debug.log"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The command read the file in pieces while Printed had all the lines at once, so a line lost
    // or cut at a chunk border would show up as a difference.
    EXPECT_EQ(run.Out, t.Printed());
    EXPECT_NE(run.Out.find("OPEN /dev/evil\\x1B]0;pwned\\x07"), std::string::npos);
    EXPECT_EQ(run.Out.find('\x1b'), std::string::npos) << "no raw escape reaches the terminal";
    EXPECT_NE(run.Out.find("frames: 700 sent, 700 received"), std::string::npos);
}

// A refused file gives exit code 2 and a reason on the error output. The normal output must stay
// empty, so no half listing appears before the refusal.
TEST(TraceDecode, AFileThatIsNoTraceIsRefused) {
    TTempDir dir;
    // Stepping by 7, an odd number, runs through all 256 byte values before repeating, so the
    // content holds zero bytes, line ends and control characters alike.
    std::string binary(200 * 1024, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 7);
    const struct {
        const char *Name;
        std::string Content;
        const char *Says;
    } cases[] = {
        {"empty.log", "", "not a trace (the file is empty)"},
        {"notes.txt", "hello\r\nworld\r\n", "not a trace"},
        {"image.bin", binary, "not a trace"},
    };
    for (const auto &c : cases) {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the command opens the file. Binary mode keeps the CR LF as written.
        std::ofstream(dir / c.Name, std::ios::binary) << c.Content;
        const TCliRun run = RunInProcess({"trace", dir / c.Name});
        EXPECT_EQ(run.Exit, 2) << c.Name;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Name << ": " << run.Err;
        EXPECT_EQ(run.Out, "") << c.Name;
    }
}

} // namespace
} // namespace qx715::test
