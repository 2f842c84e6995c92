// Trace line layouts, the GBK send text and the debug.log format.
#include "link/trace/Trace.h"
#include "TempDir.h"
#include "link/protocol/CommExceptions.h"
#include "link/trace/LocalTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <regex>
#include <thread>

using namespace qx715;

namespace {

// The length is passed along with the bytes, so a NUL inside does not end the dump. AppendHexDump
// adds to the vector it is given, hence a fresh one for each call.
std::vector<std::string> Dump(const std::string &bytes) {
    std::vector<std::string> lines;
    AppendHexDump(lines, reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return lines;
}

TEST(HexDump, TwentyBytesGiveOneFullAndOnePaddedLine) {
    const auto lines = Dump("0123456789ABCDEFGHIJ");
    // The two texts below fix the columns: 4 blanks, eight bytes of three characters each, a gap
    // of 3, eight more bytes, 7 blanks, the semicolon and 16 characters of text, which is 4 + 24 +
    // 3 + 24 + 7 + 1 + 16 = 79.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "    30 31 32 33 34 35 36 37    38 39 41 42 43 44 45 46        "
                        ";0123456789ABCDEF");
    EXPECT_EQ(lines[1], "    47 48 49 4A                                               "
                        ";GHIJ            ");
}

TEST(HexDump, LineLayoutsByCount) {
    struct TCase {
        std::size_t Count;
        std::size_t Lines;
        std::size_t BytesOnLastLine;
    };
    // 269 bytes are 16 full lines (256 bytes) and one line of 13, so 17 in all. No bytes give no
    // line, not a blank one.
    for (const TCase c : {TCase{1, 1, 1}, TCase{8, 1, 8}, TCase{16, 1, 16}, TCase{12, 1, 12},
                          TCase{269, 17, 13}, TCase{0, 0, 0}}) {
        std::string bytes(c.Count, 'x');
        const auto lines = Dump(bytes);
        ASSERT_EQ(lines.size(), c.Lines) << c.Count << " bytes";
        for (const auto &line : lines) {
            EXPECT_EQ(line.size(), 79u) << c.Count << " bytes";
            EXPECT_EQ(line[62], ';') << c.Count << " bytes";
        }
        if (c.Lines > 0) {
            const std::string &last = lines.back();
            EXPECT_EQ(last.substr(63), std::string(c.BytesOnLastLine, 'x') +
                                           std::string(16 - c.BytesOnLastLine, ' '));
        }
    }
}

TEST(HexDump, OneByteLine) {
    // The byte's two digits end at column 6, and 56 blanks bring the semicolon to column 62, where
    // a full line has it.
    EXPECT_EQ(Dump("A"), std::vector<std::string>{"    41" + std::string(56, ' ') + ";A" +
                                                  std::string(15, ' ')});
}

TEST(HexDump, EightBytesLeaveBothGaps) {
    EXPECT_EQ(Dump("ABCDEFGH")[0], "    41 42 43 44 45 46 47 48    " + std::string(24, ' ') +
                                       "   " + "    ;ABCDEFGH" + std::string(8, ' '));
}

TEST(HexDump, ControlBytesAndSpaceShowAsSpacesHighBytesRaw) {
    // The length is given because the literal starts with a NUL, which would otherwise leave the
    // string empty.
    const auto lines = Dump(std::string("\x00\x0A\x20\x21\x7F\xFF", 6));
    EXPECT_EQ(lines[0].substr(4, 18), "00 0A 20 21 7F FF ");
    // The first three bytes all show as blanks, so the text alone cannot tell them apart; the hex
    // columns can. 0x7F stays raw, just as 0xFF does.
    EXPECT_EQ(lines[0].substr(62, 7), std::string(";   !\x7F\xFF"));
}

std::string ToGbk(const std::string &utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8, out(64, '\0');
    char *ip = in.data(), *op = out.data();
    std::size_t il = in.size(), ol = out.size();
    // iconv lowers ol by the bytes it writes, and that gives the length to keep: the 20 UTF-8
    // bytes of the send text become 14 in GBK, ol ends at 50, and 64 - 50 = 14 remain.
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

TEST(TraceText, SendLineIsGbk) {
    EXPECT_EQ(std::string(TRACE_SEND_PREFIX) + "12" + TRACE_SEND_SUFFIX, ToGbk("发送12字节数据"));
}

TEST(TraceText, TimestampLayout) {
    // regex_match must take the whole stamp, so the blank at each end is part of the layout. The
    // middle date field is held to 01 to 12, the range of a month.
    const std::regex layout(R"( \d\d-(0[1-9]|1[0-2])-\d\d [0-2]\d:[0-5]\d:[0-5]\d \d\d\d )");
    EXPECT_TRUE(std::regex_match(TraceTimestamp(), layout)) << "'" << TraceTimestamp() << "'";
}

// The stamp is put together by hand, with the date worked out once a second: it must read as
// the C library's own formatting of the moment of the call, also across a change of second.
TEST(TraceText, TimestampIsTheLocalTimeOfTheCall) {
    using namespace std::chrono;
    auto reference = [](system_clock::time_point t) {
        const std::time_t secs = system_clock::to_time_t(t);
        const int ms =
            static_cast<int>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
        std::tm local{};
        PlatformLocalTime(secs, local);
        char text[64];
        // tm_year counts from 1900 and tm_mon from 0, so year 125 prints as 25 and month 0 as 01.
        std::snprintf(text, sizeof text, " %02d-%02d-%02d %02d:%02d:%02d %03d ",
                      local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, ms);
        return std::string(text);
    };
    // 1100 ms is longer than a second, so the loop spans a change of second, where a date part
    // kept too long would show.
    const auto start = system_clock::now();
    // The layout orders stamps as time does, so the stamp lies between the two references.
    while (system_clock::now() - start < milliseconds(1100)) {
        const auto before = system_clock::now();
        const std::string stamp = TraceTimestamp();
        const auto after = system_clock::now();
        // Comparing as text works because each field has a fixed width and the largest unit comes
        // first. Equality is allowed, since all three moments can fall in one millisecond.
        ASSERT_LE(reference(before), stamp);
        ASSERT_LE(stamp, reference(after));
        std::this_thread::sleep_for(milliseconds(37));
    }
}

class TraceFile : public ::testing::Test {
protected:
    // Temp has to stand before Dir: members are built in the order they are declared, and Dir's
    // initialiser reads Temp.
    test::TTempDir Temp;
    std::filesystem::path Dir = Temp.Path();
    std::string Read(const std::filesystem::path &p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST(TraceText, LinesFilledLateKeepTheirPlace) {
    TTraceText trace;
    trace.Add("first");
    // The size is that of the text to come in bytes, line ends included: "held" with CR LF is 6
    // and "x" with CR LF is 3, together 9.
    const std::size_t held = trace.Hold(9);
    trace.Add("after");
    trace.Fill(held, "held\r\nx\r\n");
    trace.AddHexDump(reinterpret_cast<const std::uint8_t *>("AB"), 2);
    const auto lines = trace.Lines();
    // The filled text is split at its line ends, so the one held place gives two lines, and four
    // entries become five lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], "held");
    EXPECT_EQ(lines[2], "x");
    EXPECT_EQ(lines[3], "after");
    EXPECT_EQ(lines[4], Dump("AB")[0]);
    EXPECT_EQ(trace.Text().size(), 7 + 9 + 7 + 81u) << "every line ends in CR LF";
}

TEST_F(TraceFile, LinesEndWithCrLfAndBytesStayRaw) {
    const auto path = Dir / "debug.log";
    SaveTraceFile({"OPEN x", std::string("\xB7\xA2\xFF\x7F")}, path.string());
    EXPECT_EQ(Read(path), std::string("OPEN x\r\n\xB7\xA2\xFF\x7F\r\n"));
}

TEST_F(TraceFile, EmptyTraceGivesEmptyFileAndReplacesOldOne) {
    const auto path = Dir / "debug.log";
    SaveTraceFile({"old"}, path.string());
    SaveTraceFile({}, path.string());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(TraceFile, UnwritablePlaceRaises) {
    EXPECT_THROW(SaveTraceFile({"x"}, (Dir / "missing" / "debug.log").string()), EFileError);
    // Here the open succeeds and the write fails for want of space, so the error has to be noticed
    // after the file is open; the missing folder above already fails at the open.
    EXPECT_THROW(SaveTraceFile({"x"}, "/dev/full"), EFileError);
}

} // namespace
