// The byte trace: line layouts and the debug.log file.
#include "Trace.h"

#include "CommExceptions.h"
#include "Platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace qx715 {

const char TRACE_SEND_PREFIX[] = "\xB7\xA2\xCB\xCD";                 // 发送
const char TRACE_SEND_SUFFIX[] = "\xD7\xD6\xBD\xDA\xCA\xFD\xBE\xDD"; // 字节数据

namespace {

// Keeps only the last two decimal digits of a non-negative value: 7 gives "07" and 345 gives "45".
void PutTwo(char *at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

} // namespace

std::string TraceTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Every request and every received chunk is stamped: the local time of a second is worked
    // out once, and the text is put together by hand, not by snprintf.
    thread_local std::time_t cachedSecs = -1;
    // The separators come from this initial text and are never overwritten; only digit positions
    // change. Being per thread, the cached text needs no lock.
    thread_local char text[] = " yy-mm-dd hh:nn:ss zzz ";
    if (secs != cachedSecs) {
        std::tm local{};
        PlatformLocalTime(secs, local);
        PutTwo(text + 1, local.tm_year % 100);
        PutTwo(text + 4, local.tm_mon + 1);
        PutTwo(text + 7, local.tm_mday);
        PutTwo(text + 10, local.tm_hour);
        PutTwo(text + 13, local.tm_min);
        PutTwo(text + 16, local.tm_sec);
        cachedSecs = secs;
    }
    // With 345 ms, '3' goes here and PutTwo adds "45"; with 7 ms the result is "007".
    text[19] = static_cast<char>('0' + ms / 100);
    PutTwo(text + 20, ms);
    return std::string(text, sizeof text - 1);
}

namespace {

// The character column starts at 63 and holds 16 characters, which gives 79.
constexpr std::size_t HEX_LINE = 79;

// One dump line of n (1 to 16) bytes into out, which holds HEX_LINE bytes.
void HexLine(char *out, const std::uint8_t *b, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    // Where each byte's two digits go: four spaces, two groups of eight with a gap between.
    static constexpr std::uint8_t HEX_COLUMN[16] = {4,  7,  10, 13, 16, 19, 22, 25,
                                                    31, 34, 37, 40, 43, 46, 49, 52};
    // The blanks fill the gaps and the unused columns, so a short last line is as long as a full
    // one.
    std::memset(out, ' ', HEX_LINE);
    for (std::size_t i = 0; i < n; ++i) {
        out[HEX_COLUMN[i]] = digits[b[i] >> 4];
        out[HEX_COLUMN[i] + 1] = digits[b[i] & 0x0F];
        // Then four spaces after the digits, ';' and the character column.
        out[63 + i] = b[i] > 0x20 ? static_cast<char>(b[i]) : ' ';
    }
    out[62] = ';';
}

std::size_t LineCount(std::size_t count) {
    // Rounds up: 0 bytes need no line, 16 need one and 17 need two.
    return (count + 15) / 16;
}

} // namespace

void AppendHexDump(std::vector<std::string> &lines, const std::uint8_t *bytes, std::size_t count) {
    for (std::size_t start = 0; start < count; start += 16) {
        std::string line(HEX_LINE, ' ');
        HexLine(line.data(), bytes + start, count - start < 16 ? count - start : 16);
        lines.push_back(std::move(line));
    }
}

// Must match what AppendHexDumpText writes, as its resize and space held in advance rely on it.
// For 17 bytes it is 2 * 81 = 162.
std::size_t HexDumpTextSize(std::size_t count) {
    return LineCount(count) * (HEX_LINE + 2);
}

void AppendHexDumpText(std::string &text, const std::uint8_t *bytes, std::size_t count) {
    std::size_t at = text.size();
    // Sized once up front, so the pointers taken from data() in the loop stay within the text and
    // nothing is reallocated between lines.
    text.resize(at + HexDumpTextSize(count));
    for (std::size_t start = 0; start < count; start += 16) {
        HexLine(text.data() + at, bytes + start, count - start < 16 ? count - start : 16);
        text[at + HEX_LINE] = '\r';
        text[at + HEX_LINE + 1] = '\n';
        at += HEX_LINE + 2;
    }
}

void TTraceText::Add(std::string_view line) {
    FText.append(line);
    FText.append("\r\n", 2);
}

void TTraceText::AddHexDump(const std::uint8_t *bytes, std::size_t count) {
    AppendHexDumpText(FText, bytes, count);
}

std::size_t TTraceText::Hold(std::size_t bytes) {
    const std::size_t at = FText.size();
    // The blanks keep the place while other lines are appended behind it. The offset stays valid
    // because adding moves nothing before it, but not after Clear.
    FText.append(bytes, ' ');
    return at;
}

void TTraceText::Fill(std::size_t at, std::string_view text) {
    // Overwrites as many bytes as the new text has, so later lines stay where they are. The text
    // should be exactly as long as the space held: a shorter one leaves blanks, a longer one runs
    // over what follows.
    FText.replace(at, text.size(), text);
}

std::vector<std::string> TTraceText::Lines() const {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < FText.size();) {
        const std::size_t end = FText.find("\r\n", at);
        // A last piece without CR LF still becomes a line, while a closing CR LF adds no empty
        // one.
        if (end == std::string::npos) {
            lines.push_back(FText.substr(at));
            break;
        }
        lines.push_back(FText.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void SaveTraceText(const std::string &text, const std::string &path) {
    // Binary mode keeps the CR LF pairs as they are on Windows, where text mode would expand each
    // LF. An existing file is emptied first.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw EFileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Saved before fclose, which may change errno.
    const int err = errno;
    // Closing flushes buffered bytes, so a write failure may show up only here.
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        throw EFileError("Cannot write file \"" + path + "\". " + std::strerror(err ? err : errno));
}

void SaveTraceFile(const std::vector<std::string> &lines, const std::string &path) {
    TTraceText text;
    for (const std::string &line : lines)
        text.Add(line);
    SaveTraceText(text.Text(), path);
}

} // namespace qx715
