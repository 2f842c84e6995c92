// Parsing of the trace's line kinds and reassembly of the serial answers from their chunks.
#include "link/trace/TraceDecode.h"

#include "link/protocol/CommTypes.h"
#include "link/protocol/Frame.h"
#include "link/trace/TraceGbk.h"
#include "link/trace/TraceTimestamp.h"
#include "link/trace/TraceWords.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace qx715 {

namespace {

// Gives the number, or -1 as soon as a character is no digit. The caller must see to it that at +
// count lies within s; the groups of two or three digits read here cannot overflow an int.
int Digits(const std::string &s, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(int y, int m, int d) {
    // The year is counted from March, so that a leap day falls at its end: January and February
    // belong to the year before. For 2000-03-01, era is 5 and yoe, doy and doe are 0, which gives
    // 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// Splits a header line into its text and its stamp; false when it carries no stamp.
bool SplitStamp(const std::string &line, std::string &text, TTraceFrame &frame) {
    if (line.size() < TRACE_TIMESTAMP_SIZE)
        return false;
    const std::string s = line.substr(line.size() - TRACE_TIMESTAMP_SIZE);
    // Only the four spaces and the digit groups are tested, not the dashes and colons between
    // them. text and frame are left untouched until all tests have passed.
    if (s[0] != ' ' || s[9] != ' ' || s[18] != ' ' || s[22] != ' ')
        return false;
    const int yy = Digits(s, 1, 2), mo = Digits(s, 4, 2), dd = Digits(s, 7, 2);
    const int hh = Digits(s, 10, 2), mi = Digits(s, 13, 2), ss = Digits(s, 16, 2),
              ms = Digits(s, 19, 3);
    if (yy < 0 || mo < 1 || mo > 12 || dd < 1 || hh < 0 || mi < 0 || ss < 0 || ms < 0)
        return false;
    text = line.substr(0, line.size() - TRACE_TIMESTAMP_SIZE);
    char time[48];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", hh, mi, ss, ms);
    frame.Time = time;
    // Two-digit years count as 20yy. A time of 14:03:59.123 adds 50639123 to the day's
    // milliseconds. The stamp names no time zone, so the result serves for gaps between frames,
    // not as a UTC instant.
    frame.Ms = DaysFromCivil(2000 + yy, mo, dd) * 86400000 + ((hh * 60 + mi) * 60 + ss) * 1000 + ms;
    return true;
}

// The bytes of a hex dump line; false when the line is none.
bool DumpBytes(const std::string &line, std::vector<std::uint8_t> &out) {
    // Length, empty indent and semicolon must all fit before any digits are read. The bytes are
    // appended to out, so the lines of one dump add up.
    if (line.size() != TRACE_DUMP_LINE_SIZE || line.find_first_not_of(' ') < TRACE_DUMP_INDENT ||
        line[TRACE_DUMP_SEMICOLON] != ';')
        return false;
    for (std::size_t i = 0; i < TRACE_DUMP_BYTES; ++i) {
        const std::size_t col = TraceDumpColumn(i);
        const char hi = line[col], lo = line[col + 1];
        // A dump's last line may be short: the first blank pair ends its bytes.
        if (hi == ' ' && lo == ' ')
            break;
        const auto nibble = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        if (nibble(hi) < 0 || nibble(lo) < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(nibble(hi) * 16 + nibble(lo)));
    }
    return true;
}

// The caller must have checked that FRAME_HEADER_SIZE bytes are there. The fields are filled even
// when the XOR over the header is not 0, so Length means something only together with HeaderOk.
void ReadHeader(TTraceFrame &frame, const std::uint8_t *bytes) {
    frame.Command = GetLe16(bytes + 2);
    frame.Address = GetLe32(bytes + 4);
    frame.Length = GetLe16(bytes + 8);
    frame.HeaderOk = XorBytes(bytes, FRAME_HEADER_SIZE) == 0;
}

TTraceFrame SentFrame(TTraceFrame frame, const std::vector<std::uint8_t> &bytes, bool serial) {
    frame.Kind = TTraceKind::tkSent;
    frame.Bytes = bytes;
    // Without a full header and its start byte no field is read: Command, Address and Length keep
    // the values they came with.
    if (bytes.size() < FRAME_HEADER_SIZE || bytes[0] != FRAME_START) {
        frame.HeaderOk = false;
        frame.Complete = false;
        return frame;
    }
    ReadHeader(frame, bytes.data());
    const std::size_t n = frame.Length;
    // Only a serial frame with a payload ends in a check byte. With Length 4 it needs 5 bytes
    // after the header, over UDP just 4.
    const bool withCheck = serial && n > 0;
    frame.Complete = bytes.size() >= FRAME_HEADER_SIZE + n + (withCheck ? 1 : 0);
    // PayloadOk stays true when there is nothing to check or the frame is cut short, so read it
    // along with Complete.
    if (frame.Complete && withCheck)
        frame.PayloadOk = XorBytes(bytes.data() + FRAME_HEADER_SIZE, n + 1) == 0;
    return frame;
}

// Gathers received chunks into answers the way the engine accepts them, but keeps the
// rejected ones too, so the listing shows what went wrong.
class TAnswerScanner {
public:
    // Both arguments are kept by reference and must outlive the scanner.
    TAnswerScanner(std::function<void(TTraceFrame &&)> &onFrame, int &noise)
        : FOnFrame(onFrame), FNoise(noise) {}
    // What is left in the buffer never became an answer, so it is counted as noise before it is
    // dropped.
    void Reset() {
        FNoise += static_cast<int>(FBuf.size());
        FBuf.clear();
    }
    void Feed(const TTraceFrame &stamp, const std::vector<std::uint8_t> &bytes) {
        FBuf.insert(FBuf.end(), bytes.begin(), bytes.end());
        // One chunk may end an answer, hold several, or bring only a part of one. The loop takes
        // out what is whole and leaves the rest in FBuf for the next chunk.
        for (;;) {
            std::size_t skip = 0;
            while (skip < FBuf.size() && FBuf[skip] != FRAME_START)
                ++skip;
            FNoise += static_cast<int>(skip);
            FBuf.erase(FBuf.begin(), FBuf.begin() + static_cast<std::ptrdiff_t>(skip));
            if (FBuf.size() < FRAME_HEADER_SIZE)
                return;
            // An answer spread over several chunks gets the stamp of the chunk that completed it.
            TTraceFrame frame = stamp;
            frame.Kind = TTraceKind::tkReceived;
            ReadHeader(frame, FBuf.data());
            std::size_t size = FRAME_HEADER_SIZE;
            if (!frame.HeaderOk) {
                size = 1; // the length is not to be trusted; look for the next start byte
            } else if (frame.Length > 0) {
                size = FRAME_HEADER_SIZE + frame.Length + 1;
                if (FBuf.size() < size)
                    return;
                frame.PayloadOk = XorBytes(FBuf.data() + FRAME_HEADER_SIZE, frame.Length + 1u) == 0;
            }
            // A frame with a bad header shows the whole header, though only its start byte is
            // taken off the buffer. The bytes behind it are searched again, and those before the
            // next start byte also count as noise.
            frame.Bytes.assign(FBuf.begin(),
                               FBuf.begin() + static_cast<std::ptrdiff_t>(
                                                  frame.HeaderOk ? size : FRAME_HEADER_SIZE));
            FBuf.erase(FBuf.begin(), FBuf.begin() + static_cast<std::ptrdiff_t>(size));
            FOnFrame(std::move(frame));
        }
    }

private:
    std::function<void(TTraceFrame &&)> &FOnFrame;
    int &FNoise;
    std::vector<std::uint8_t> FBuf;
};

} // namespace

std::vector<std::string> SplitTraceLines(const std::string &bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A CR LF at the very end adds no empty line, but empty lines in between are kept: "a", CR LF,
    // CR LF, "b" gives three lines. A last line without CR LF is kept too.
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

struct TTraceDecoder::TImpl {
    explicit TImpl(std::function<void(TTraceFrame &&)> onFrame)
        : OnFrame(std::move(onFrame)), Scanner(OnFrame, Noise) {}

    // The header line before its dump, while the dump's lines come.
    void Flush() {
        if (!Held)
            return;
        Held = false;
        const std::size_t prefix = std::strlen(TRACE_SEND_PREFIX);
        if (Text.compare(0, prefix, TRACE_SEND_PREFIX) == 0) {
            Scanner.Reset(); // the engine starts gathering afresh with every request
            OnFrame(SentFrame(Stamp, Bytes, Serial));
        } else if (Text.rfind(TRACE_RECEIVE_PREFIX, 0) == 0) {
            Scanner.Feed(Stamp, Bytes);
        } else if (Text.rfind(TRACE_OPEN_PREFIX, 0) == 0 ||
                   Text.rfind(TRACE_CLOSE_PREFIX, 0) == 0 || Text.rfind(TRACE_UDP_PREFIX, 0) == 0) {
            if (Text.rfind(TRACE_OPEN_PREFIX, 0) == 0)
                Serial = true;
            if (Text.rfind(TRACE_UDP_OPENED, 0) == 0)
                Serial = false;
            Stamp.Kind = TTraceKind::tkLink;
            // Port names are GBK in the trace, like its other texts.
            Stamp.Text = TraceTextAsUtf8(Text);
            OnFrame(std::move(Stamp));
        } else if (Text.rfind(TRACE_RATE_PREFIX, 0) == 0 ||
                   Text.rfind(TRACE_ERROR_PREFIX, 0) == 0 ||
                   Text.rfind(TRACE_WARNING_PREFIX, 0) == 0) {
            Stamp.Kind = TTraceKind::tkNote;
            Stamp.Text = TraceTextAsUtf8(Text);
            OnFrame(std::move(Stamp));
        } else {
            ++Unrecognised;
        }
    }

    std::function<void(TTraceFrame &&)> OnFrame;
    int Noise = 0;
    int Unrecognised = 0;
    std::size_t Recognised = 0;
    // Refers to OnFrame and Noise of this same object, so a TImpl must stay where it was built.
    TAnswerScanner Scanner;
    // A trace with no opening line before its first request is read as serial.
    bool Serial = true;
    bool Held = false;
    TTraceFrame Stamp;
    std::string Text;
    std::vector<std::uint8_t> Bytes;
};

TTraceDecoder::TTraceDecoder(std::function<void(TTraceFrame &&)> onFrame)
    : FImpl(std::make_unique<TImpl>(std::move(onFrame))) {}

TTraceDecoder::~TTraceDecoder() = default;

void TTraceDecoder::Line(const std::string &line) {
    TImpl &d = *FImpl;
    // Dump lines count only behind a header. One that follows a line without a stamp falls through
    // to SplitStamp and is judged as a header.
    if (d.Held && DumpBytes(line, d.Bytes))
        return;
    // Any other line ends the dump, so the held header goes out with its bytes before the new line
    // is looked at.
    d.Flush();
    TTraceFrame stamp;
    std::string text;
    if (!SplitStamp(line, text, stamp)) {
        ++d.Unrecognised;
        return;
    }
    ++d.Recognised;
    d.Held = true;
    d.Stamp = std::move(stamp);
    d.Text = std::move(text);
    d.Bytes.clear();
}

void TTraceDecoder::End() {
    // Flush must come first, as it may feed the last chunk to the scanner; only then are the
    // leftover bytes really noise.
    FImpl->Flush();
    FImpl->Scanner.Reset();
}

int TTraceDecoder::Unrecognised() const {
    return FImpl->Unrecognised;
}

int TTraceDecoder::NoiseBytes() const {
    return FImpl->Noise;
}

std::size_t TTraceDecoder::Recognised() const {
    return FImpl->Recognised;
}

TTraceDecoded DecodeTrace(const std::vector<std::string> &lines) {
    TTraceDecoded out;
    TTraceDecoder decoder([&out](TTraceFrame &&frame) { out.Frames.push_back(std::move(frame)); });
    for (const std::string &line : lines)
        decoder.Line(line);
    // Needed before the counts are read: it hands out the last held frame and adds an unfinished
    // answer to the noise.
    decoder.End();
    out.Unrecognised = decoder.Unrecognised();
    out.NoiseBytes = decoder.NoiseBytes();
    return out;
}

} // namespace qx715
