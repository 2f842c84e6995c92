// The trace's texts in GBK: port names written into it, and its texts read back for showing.
#include "link/trace/TraceGbk.h"

#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace qx715 {

namespace {

// The length of the UTF-8 sequence that starts text[at]; 0 when it is none.
std::size_t Utf8Length(const std::string &text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // 0x80 to 0xC1 start no sequence: up to 0xBF they are continuation bytes, and 0xC0 and 0xC1
    // could only encode ASCII in an overlong form. From 0xF5 on the value would lie beyond
    // U+10FFFF.
    const std::size_t n = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead < 0xE0 ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // inside the text.
    if (n == 0 || at + n > text.size())
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    return n;
}

// The code point of the n-byte sequence at text[at]; n must be a nonzero result of Utf8Length, as
// it indexes LEAD_BITS. F0 9F 98 80 gives 0, then 0x1F, 0x7D8 (0x1F << 6 | 0x18) and at last
// 0x1F600.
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
    // iconv takes a pointer to non-const input, hence the copy.
    std::string in = character;
    char out[8];
    char *inAt = in.data();
    char *outAt = out;
    std::size_t inLeft = in.size(), outLeft = sizeof out;
    const std::size_t r = iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
    // Closed before the result is looked at, so neither return leaks the descriptor.
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0)
        return {};
    return std::string(out, sizeof out - outLeft);
}
#endif

// One character (its UTF-8 bytes) in GBK; empty when GBK has no such character.
std::string ToGbk(const std::string &character) {
#ifdef _WIN32
    // Two units, because on Windows a four-byte UTF-8 character becomes a surrogate pair.
    wchar_t wide[2];
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    char out[8];
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a similar-looking character could be put in silently. A default
    // character still gives n > 0, so lossy has to be checked as well.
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
    // For CP_UTF8 the last two arguments must be null, or the call fails.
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
        // Tested only where a character starts: the second byte of a GBK pair can itself be below
        // 0x80, so pairs are consumed whole.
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
        // Only one byte is given up, so the next can still start a character: C4 20 becomes "<C4>"
        // and then a plain space.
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
            // n is 0 here, so reaching the step at the loop's end would never advance.
            continue;
        } else if (const std::string gbk = ToGbk(utf8.substr(at, n)); !gbk.empty()) {
            out += gbk;
        } else {
            // Four digits are the minimum, not the limit: U+1F600 is written "<U+1F600>".
            std::snprintf(escape, sizeof escape, "<U+%04X>",
                          static_cast<unsigned>(CodePoint(utf8, at, n)));
            out += escape;
        }
        at += n;
    }
    return out;
}

} // namespace qx715
