// Code points: which ones print, and how wide.
#include "station/text/DisplayText.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

namespace qx715 {

namespace {

// Decodes UTF-8 strictly, then either writes out the code points that do not print or measures,
// cuts and pads text by terminal columns. Everything rests on Decode, which reports a bad byte as
// length 0; the loops in Characters and Printable then step one byte, so they end on any input.
// Characters lists offsets, lengths and widths, and the cutting functions stop only at those
// borders. A control character counts as one column here, so text should pass through Printable
// before it is measured.
struct TRange {
    char32_t From, To;
};

// Format characters and other code points that show nothing, or move or hide what follows.
constexpr TRange INVISIBLE[] = {
    {0x0080, 0x009F}, {0x00AD, 0x00AD},   {0x061C, 0x061C},   {0x115F, 0x1160},
    {0x180E, 0x180E}, {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
    {0x3164, 0x3164}, {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
    {0xFFFE, 0xFFFF}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

// Combining marks: they take no column of their own.
constexpr TRange COMBINING[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A},   {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF},
    {0x302A, 0x302F},   {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF},
    {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters: two columns each.
constexpr TRange WIDE[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N> bool In(const TRange (&ranges)[N], char32_t c) {
    for (const TRange &r : ranges)
        if (c >= r.From && c <= r.To)
            return true;
    return false;
}

// One UTF-8 sequence at text[at]: its code point and length; length 0 for a byte that starts
// none (a stray continuation byte, an overlong form, a surrogate, a truncated sequence).
struct TSequence {
    char32_t Code = 0;
    std::size_t Length = 0;
};

// The index must lie inside the text, since the first byte is read unchecked. For E4 B8 AD the
// lead byte gives n = 3 and code 4, and the two following bytes make it 0x138 and then 0x4E2D.
TSequence Decode(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t n = 0;
    char32_t code = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        code = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        code = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        code = b0 & 0x07;
    } else {
        return {};
    }
    if (at + n > text.size())
        return {};
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (b & 0x3F);
    }
    // The least code point that needs n bytes, indexed by n. C0 80 decodes to 0, below the 0x80 of
    // two bytes, and is refused as overlong.
    constexpr char32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < LEAST[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, n};
}

std::size_t CodeWidth(char32_t c) {
    // Combining marks come first because the tables overlap: U+3099 also lies in the wide range
    // 3041 to 33FF and would otherwise take two columns.
    if (In(COMBINING, c))
        return 0;
    return In(WIDE, c) ? 2 : 1;
}

// The characters of a text with their widths.
struct TCharacter {
    std::size_t At, Length, Width;
};

std::vector<TCharacter> Characters(std::string_view text) {
    std::vector<TCharacter> chars;
    for (std::size_t at = 0; at < text.size();) {
        const TSequence s = Decode(text, at);
        // A bad byte becomes a character of its own, one byte long and one column wide, so no byte
        // of the text is lost.
        const std::size_t n = s.Length ? s.Length : 1;
        chars.push_back({at, n, s.Length ? CodeWidth(s.Code) : 1});
        at += n;
    }
    return chars;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    return Decode(text, at).Length;
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escape[16];
    for (std::size_t at = 0; at < text.size();) {
        const TSequence s = Decode(text, at);
        if (s.Length == 0 || s.Code < 0x20 || s.Code == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
            out += escape;
            // Only one byte is consumed, so decoding starts afresh at the next one: a truncated E4
            // B8 comes out as \xE4\xB8.
            ++at;
            continue;
        }
        if (In(INVISIBLE, s.Code)) {
            std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(s.Code));
            out += escape;
        } else {
            out.append(text, at, s.Length);
        }
        at += s.Length;
    }
    return out;
}

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const TCharacter &c : Characters(text))
        width += c.Width;
    return width;
}

std::string CutToWidth(std::string_view text, std::size_t width) {
    std::size_t used = 0, end = 0;
    for (const TCharacter &c : Characters(text)) {
        // A mark of width 0 still passes when the columns are used up, so it stays with its
        // letter. A wide character that needs one column too many ends the cut, and the result can
        // be a column short.
        if (used + c.Width > width)
            break;
        used += c.Width;
        end = c.At + c.Length;
    }
    return std::string(text.substr(0, end));
}

std::string PadToWidth(std::string_view text, std::size_t width) {
    const std::size_t has = DisplayWidth(text);
    std::string out(text);
    if (has < width)
        out.append(width - has, ' ');
    return out;
}

std::string FitKeepingEnd(std::string_view text, std::size_t width) {
    if (DisplayWidth(text) <= width)
        return PadToWidth(text, width);
    // Without this return the '~' alone would already exceed a width of 0.
    if (width == 0)
        return {};
    // The end that fits beside the '~', taken from the back.
    const std::vector<TCharacter> chars = Characters(text);
    // Starts at 1 for the '~'. For "abcdef" in 4 columns, f, e and d bring it to 4, c would make
    // 5, and the result is "~def".
    std::size_t used = 1, from = text.size();
    for (std::size_t i = chars.size(); i-- > 0;) {
        if (used + chars[i].Width > width)
            break;
        used += chars[i].Width;
        from = chars[i].At;
    }
    std::string kept(1, '~');
    kept.append(text.substr(from));
    return PadToWidth(kept, width);
}

} // namespace qx715
