// The byte trace: line layouts and the debug.log file.
#include "Trace.h"

#include "CommExceptions.h"
#include "LocalTime.h"
#include "RunOwner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace qx715 {

namespace {

void PutTwo(char *at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

} // namespace

std::string TraceTimestamp() {
    return TraceTimestampAt(std::chrono::system_clock::now());
}

std::string TraceTimestampAt(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Every request and every received chunk is stamped: the local time of a second is worked
    // out once, and the text is put together by hand, not by snprintf.
    thread_local std::time_t cachedSecs = -1;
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
    text[19] = static_cast<char>('0' + ms / 100);
    PutTwo(text + 20, ms);
    return std::string(text, sizeof text - 1);
}

namespace {

// The length of the UTF-8 sequence that starts text[at]; 0 when it is none.
std::size_t Utf8Length(const std::string &text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t n = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead < 0xE0 ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 0;
    if (n == 0 || at + n > text.size())
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    return n;
}

std::uint32_t CodePoint(const std::string &text, std::size_t at, std::size_t n) {
    static constexpr unsigned char LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t c = static_cast<unsigned char>(text[at]) & LEAD_BITS[n];
    for (std::size_t i = 1; i < n; ++i)
        c = c << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return c;
}

#ifndef _WIN32
// One character converted between two encodings; empty when it has no counterpart.
std::string IconvCharacter(const char *to, const char *from, const std::string &character) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string in = character;
    char out[8];
    char *inAt = in.data();
    char *outAt = out;
    std::size_t inLeft = in.size(), outLeft = sizeof out;
    const std::size_t r = iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0)
        return {};
    return std::string(out, sizeof out - outLeft);
}
#endif

// One character (its UTF-8 bytes) in GBK; empty when GBK has no such character.
std::string ToGbk(const std::string &character) {
#ifdef _WIN32
    wchar_t wide[2];
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    char out[8];
    BOOL lossy = FALSE;
    const int n = units > 0 ? WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, units, out,
                                                  sizeof out, nullptr, &lossy)
                            : 0;
    return n > 0 && !lossy ? std::string(out, static_cast<std::size_t>(n)) : std::string();
#else
    return IconvCharacter("GBK", "UTF-8", character);
#endif
}

// One GBK character (two bytes) in UTF-8; empty when it is none.
std::string FromGbk(const std::string &character) {
#ifdef _WIN32
    wchar_t wide[2];
    const int units = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    char out[8];
    const int n =
        units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr)
                  : 0;
    return n > 0 ? std::string(out, static_cast<std::size_t>(n)) : std::string();
#else
    return IconvCharacter("UTF-8", "GBK", character);
#endif
}

} // namespace

std::string TraceTextAsUtf8(const std::string &gbk) {
    std::string out;
    for (std::size_t at = 0; at < gbk.size();) {
        const auto byte = static_cast<unsigned char>(gbk[at]);
        if (byte < 0x80) {
            out += gbk[at++];
            continue;
        }
        if (at + 1 < gbk.size()) {
            if (const std::string utf8 = FromGbk(gbk.substr(at, 2)); !utf8.empty()) {
                out += utf8;
                at += 2;
                continue;
            }
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "<%02X>", byte);
        out += escape;
        ++at;
    }
    return out;
}

std::string TraceName(const std::string &utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t n = Utf8Length(utf8, at);
        char escape[16];
        if (n == 1) {
            out += utf8[at];
        } else if (n == 0) {
            std::snprintf(escape, sizeof escape, "<%02X>", static_cast<unsigned char>(utf8[at]));
            out += escape;
            at += 1;
            continue;
        } else if (const std::string gbk = ToGbk(utf8.substr(at, n)); !gbk.empty()) {
            out += gbk;
        } else {
            std::snprintf(escape, sizeof escape, "<U+%04X>",
                          static_cast<unsigned>(CodePoint(utf8, at, n)));
            out += escape;
        }
        at += n;
    }
    return out;
}

namespace {

constexpr std::size_t HEX_LINE = 79;
// Where the character column begins, behind the ';'.
constexpr std::size_t CHAR_COLUMN = 63;
// Where each byte's two digits go: four spaces, two groups of eight with a gap between.
constexpr std::uint8_t HEX_COLUMN[16] = {4,  7,  10, 13, 16, 19, 22, 25,
                                         31, 34, 37, 40, 43, 46, 49, 52};

// Every block's request and answer is dumped: each byte is two lookups, not four operations.
struct THexTable {
    char Digits[256][2];
    char Shown[256]; // the character column: the byte above 0x20, a space for the others
};

constexpr THexTable MakeHexTable() {
    constexpr char digits[] = "0123456789ABCDEF";
    THexTable t{};
    for (int b = 0; b < 256; ++b) {
        t.Digits[b][0] = digits[b >> 4];
        t.Digits[b][1] = digits[b & 0x0F];
        t.Shown[b] = b > 0x20 ? static_cast<char>(b) : ' ';
    }
    return t;
}

constexpr THexTable HEX = MakeHexTable();

// A dump line holding no bytes, with the CR LF that ends it in the trace's text.
struct TBlankLine {
    char Text[HEX_LINE + 2];
};

constexpr TBlankLine MakeBlankLine() {
    TBlankLine line{};
    for (char &c : line.Text)
        c = ' ';
    line.Text[CHAR_COLUMN - 1] = ';';
    line.Text[HEX_LINE] = '\r';
    line.Text[HEX_LINE + 1] = '\n';
    return line;
}

constexpr TBlankLine BLANK_LINE = MakeBlankLine();

// The bytes of one dump line into a blank line; N is 16 for every line but a dump's last, so
// the compiler unrolls the full ones.
template <std::size_t N> void FillHexLine(char *out, const std::uint8_t *b, std::size_t n) {
    const std::size_t count = N == 16 ? 16 : n;
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(out + HEX_COLUMN[i], HEX.Digits[b[i]], 2);
        out[CHAR_COLUMN + i] = HEX.Shown[b[i]];
    }
}

// One dump line of n (1 to 16) bytes into out, which holds lineSize bytes of a blank line
// (HEX_LINE, or HEX_LINE + 2 with the CR LF).
void HexLine(char *out, std::size_t lineSize, const std::uint8_t *b, std::size_t n) {
    std::memcpy(out, BLANK_LINE.Text, lineSize);
    if (n == 16)
        FillHexLine<16>(out, b, n);
    else
        FillHexLine<0>(out, b, n);
}

std::size_t LineCount(std::size_t count) {
    return (count + 15) / 16;
}

} // namespace

void AppendHexDump(std::vector<std::string> &lines, const std::uint8_t *bytes, std::size_t count) {
    for (std::size_t start = 0; start < count; start += 16) {
        std::string line(HEX_LINE, ' ');
        HexLine(line.data(), HEX_LINE, bytes + start, std::min<std::size_t>(count - start, 16));
        lines.push_back(std::move(line));
    }
}

std::size_t HexDumpTextSize(std::size_t count) {
    return LineCount(count) * (HEX_LINE + 2);
}

void AppendHexDumpText(std::string &text, const std::uint8_t *bytes, std::size_t count) {
    std::size_t at = text.size();
    text.resize(at + HexDumpTextSize(count));
    for (std::size_t start = 0; start < count; start += 16) {
        HexLine(text.data() + at, HEX_LINE + 2, bytes + start,
                std::min<std::size_t>(count - start, 16));
        at += HEX_LINE + 2;
    }
}

namespace {

namespace fs = std::filesystem;

// Trace paths are UTF-8 text, as everywhere in the link.
fs::path PathOf(const std::string &text) {
    return fs::u8path(text);
}

std::string PartPathOf(const std::string &path) {
    return TracePartPath(path);
}

// The id in "<name>.<id>.part" when file is such a part file of the trace called name; 0 for
// any other file, and for "<name>.part", which runs before the ids left.
std::uint64_t PartOwner(const std::string &file, const std::string &name) {
    constexpr std::string_view SUFFIX = ".part";
    if (file.size() <= name.size() + SUFFIX.size() || file.compare(0, name.size(), name) != 0 ||
        file.compare(file.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) != 0)
        return 0;
    const std::string middle = file.substr(name.size(), file.size() - name.size() - SUFFIX.size());
    if (middle.size() < 2 || middle.size() > 20 || middle[0] != '.')
        return 0;
    std::uint64_t id = 0;
    for (std::size_t i = 1; i < middle.size(); ++i) {
        if (middle[i] < '0' || middle[i] > '9')
            return 0;
        id = id * 10 + static_cast<std::uint64_t>(middle[i] - '0');
    }
    return id;
}

// Removes the part files of this trace that runs which have ended left behind.
void RemoveStaleParts(const std::string &path) {
    const fs::path trace = PathOf(path);
    const fs::path folder = trace.parent_path().empty() ? fs::path(".") : trace.parent_path();
    const std::u8string name8 = trace.filename().u8string();
    const std::string name(name8.begin(), name8.end());
    const std::uint64_t self = CurrentProcessId();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::u8string file8 = it->path().filename().u8string();
        const std::string file(file8.begin(), file8.end());
        const bool legacy = file == name + ".part";
        const std::uint64_t owner = legacy ? 0 : PartOwner(file, name);
        if (legacy || (owner != 0 && owner != self && !ProcessRunning(owner))) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

} // namespace

std::string TracePartPath(const std::string &path) {
    return path + "." + std::to_string(CurrentProcessId()) + ".part";
}

void RemoveStaleTraceParts(const std::string &folder) {
    const std::uint64_t self = CurrentProcessId();
    std::error_code ec;
    for (fs::directory_iterator it(PathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::u8string file8 = it->path().filename().u8string();
        const std::string file(file8.begin(), file8.end());
        // "<trace>.<id>.part": the trace's name is what comes before the id.
        const std::size_t dot =
            file.size() > 5 ? file.rfind('.', file.size() - 6) : std::string::npos;
        if (dot == std::string::npos || dot == 0)
            continue;
        const std::uint64_t owner = PartOwner(file, file.substr(0, dot));
        if (owner != 0 && owner != self && !ProcessRunning(owner)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

namespace {

// A text that grows past this while nothing fills its held place is written out anyway, so a
// stream of received bytes with no request of ours cannot pile up.
constexpr std::size_t TRACE_MEMORY_LIMIT = 16 * TRACE_WRITE_CHUNK;

} // namespace

TTraceText::~TTraceText() {
    Clear();
}

void TTraceText::Clear() {
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
        std::error_code ec;
        fs::remove(PathOf(PartPathOf(FPath)), ec);
    }
    FText.clear();
    FBase = 0;
    FHeld.clear();
    FPath.clear();
    FReadFrom.clear();
    FProblem.clear();
}

void TTraceText::Reserve(std::size_t bytes) {
    const bool toFile = FFile || !FReadFrom.empty() || !FProblem.empty();
    FText.reserve(toFile ? std::min(bytes, 2 * TRACE_WRITE_CHUNK) : bytes);
}

void TTraceText::Add(std::string_view line) {
    FText.append(line);
    FText.append("\r\n", 2);
    if (FText.size() > TRACE_MEMORY_LIMIT)
        WriteOut(Writable());
}

void TTraceText::AddHexDump(const std::uint8_t *bytes, std::size_t count) {
    AppendHexDumpText(FText, bytes, count);
}

std::size_t TTraceText::Hold(std::size_t bytes) {
    const std::size_t at = FBase + FText.size();
    FText.append(bytes, ' ');
    if (FHeld.capacity() == 0)
        FHeld.reserve(4);
    FHeld.push_back(at);
    return at;
}

void TTraceText::Fill(std::size_t at, std::string_view text) {
    FText.replace(at - FBase, text.size(), text);
    const auto held = std::find(FHeld.begin(), FHeld.end(), at);
    if (held != FHeld.end())
        FHeld.erase(held);
    if (Writable() >= TRACE_WRITE_CHUNK)
        WriteOut(Writable());
}

std::size_t TTraceText::Writable() const {
    if (!FFile && FProblem.empty())
        return 0;
    std::size_t upTo = FText.size();
    for (const std::size_t at : FHeld)
        upTo = std::min(upTo, at - FBase);
    return upTo;
}

void TTraceText::WriteOut(std::size_t upTo) {
    if (upTo == 0)
        return;
    if (FFile && std::fwrite(FText.data(), 1, upTo, FFile) != upTo) {
        const int err = errno;
        FProblem = "Cannot write file \"" + PartPathOf(FPath) + "\". " + std::strerror(err);
        std::fclose(FFile);
        FFile = nullptr;
        std::error_code ec;
        fs::remove(PathOf(PartPathOf(FPath)), ec);
        FReadFrom.clear();
    }
    // After a failed write the text is dropped as well: the trace can no longer be whole, and
    // memory must stay flat all the same.
    FText.erase(0, upTo);
    FBase += upTo;
}

void TTraceText::StartFile(const std::string &path) {
    Clear();
    FPath = path;
    RemoveStaleParts(path);
    FBefore = {};
    FReplaced.clear();
    std::error_code ec;
    if (fs::is_regular_file(PathOf(path), ec)) {
        FBefore.Exists = true;
        FBefore.Size = fs::file_size(PathOf(path), ec);
        FBefore.Time = fs::last_write_time(PathOf(path), ec);
    }
    const std::string part = PartPathOf(path);
    FFile = std::fopen(part.c_str(), "wb");
    if (!FFile)
        return;
    // Writes are few and large; a buffer of stdio's own would only copy them once more.
    std::setvbuf(FFile, nullptr, _IONBF, 0);
    FReadFrom = part;
    FText.reserve(2 * TRACE_WRITE_CHUNK);
}

namespace {

// Writes the part file's bytes into target, a chunk at a time. Throws EFileError.
void CopyInto(const std::string &part, const std::string &target) {
    std::ifstream in(PathOf(part), std::ios::binary);
    std::FILE *out = std::fopen(target.c_str(), "wb");
    if (!out)
        throw EFileError("Cannot create file \"" + target + "\". " + std::strerror(errno));
    std::vector<char> chunk(TRACE_WRITE_CHUNK);
    bool ok = true;
    while (ok && in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        ok = std::fwrite(chunk.data(), 1, n, out) == n;
    }
    const int err = errno;
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        throw EFileError("Cannot write file \"" + target + "\". " +
                         std::strerror(err ? err : errno));
}

} // namespace

void TTraceText::Finish(const std::string &path) {
    const std::string target = FPath.empty() ? path : FPath;
    const std::string part = PartPathOf(target);
    std::error_code ec;
    auto dropPart = [&] {
        if (FFile) {
            std::fclose(FFile);
            FFile = nullptr;
        }
        fs::remove(PathOf(part), ec);
        FReadFrom.clear();
    };
    // A FIFO would block the job's end until someone reads it.
    const fs::file_status leadsTo = fs::status(PathOf(target), ec);
    if (fs::is_fifo(leadsTo) || fs::is_socket(leadsTo)) {
        dropPart();
        throw EFileError("Cannot create file \"" + target + "\". It is not a regular file.");
    }
    // Another run that wrote the same trace meanwhile loses its trace to this one: say so.
    if (!FPath.empty()) {
        TFileMark now;
        if (fs::is_regular_file(PathOf(target), ec)) {
            now.Exists = true;
            now.Size = fs::file_size(PathOf(target), ec);
            now.Time = fs::last_write_time(PathOf(target), ec);
        }
        if (!(now == FBefore))
            FReplaced = "another run saved the trace " + target +
                        " while this job ran; it now holds this job's trace instead";
    }
    if (!FFile && FProblem.empty()) {
        SaveTraceText(FText, target);
        return;
    }
    FHeld.clear();
    WriteOut(FText.size());
    if (FFile && std::fclose(FFile) != 0 && FProblem.empty())
        FProblem = "Cannot write file \"" + part + "\". " + std::strerror(errno);
    FFile = nullptr;
    if (!FProblem.empty()) {
        dropPart();
        throw EFileError(FProblem);
    }
    // A link or a device in the trace's place is written through, as a save always did; only
    // a regular file (or none) is replaced by renaming.
    const fs::file_status link = fs::symlink_status(PathOf(target), ec);
    if (fs::exists(link) && !fs::is_regular_file(link) && !fs::is_directory(link)) {
        try {
            CopyInto(part, target);
        } catch (...) {
            dropPart();
            throw;
        }
        dropPart();
        FReadFrom = target;
        return;
    }
    fs::rename(PathOf(part), PathOf(target), ec);
    if (ec) {
        const std::string reason = ec.message();
        dropPart();
        throw EFileError("Cannot create file \"" + target + "\". " + reason);
    }
    FReadFrom = target;
}

std::string TTraceText::TakeReplacedNote() {
    return std::exchange(FReplaced, {});
}

std::vector<std::string> TTraceText::Lines() const {
    std::string whole;
    if (!FReadFrom.empty() && FBase > 0) {
        std::ifstream in(PathOf(FReadFrom), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
        whole.resize(std::min(whole.size(), FBase));
    }
    whole += FText;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < whole.size();) {
        const std::size_t end = whole.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(whole.substr(at));
            break;
        }
        lines.push_back(whole.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void SaveTraceText(const std::string &text, const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw EFileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int err = errno;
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
