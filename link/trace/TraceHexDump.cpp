// The hex dump lines, made for every block's request and answer, so made with table lookups.
#include "link/trace/TraceHexDump.h"

#include "link/trace/TraceWords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace qx715 {

namespace {

constexpr std::size_t HEX_LINE = TRACE_DUMP_LINE_SIZE;
constexpr std::size_t CHAR_COLUMN = TRACE_DUMP_CHAR_COLUMN;
constexpr std::size_t PER_LINE = TRACE_DUMP_BYTES;

constexpr std::array<std::uint8_t, PER_LINE> MakeHexColumns() {
    std::array<std::uint8_t, PER_LINE> columns{};
    for (std::size_t i = 0; i < PER_LINE; ++i)
        columns[i] = static_cast<std::uint8_t>(TraceDumpColumn(i));
    return columns;
}

constexpr std::array<std::uint8_t, PER_LINE> HEX_COLUMN = MakeHexColumns();

// Each byte is two lookups, not four operations.
struct THexTable {
    char Digits[256][2];
    char Shown[256];
};

constexpr THexTable MakeHexTable() {
    constexpr char digits[] = "0123456789ABCDEF";
    THexTable t{};
    for (int b = 0; b < 256; ++b) {
        t.Digits[b][0] = digits[b >> 4];
        t.Digits[b][1] = digits[b & 0x0F];
        t.Shown[b] = TraceDumpShown(static_cast<std::uint8_t>(b));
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
    line.Text[TRACE_DUMP_SEMICOLON] = ';';
    line.Text[HEX_LINE] = '\r';
    line.Text[HEX_LINE + 1] = '\n';
    return line;
}

constexpr TBlankLine BLANK_LINE = MakeBlankLine();

// The bytes of one dump line into a blank line; N is PER_LINE for every line but a dump's
// last, so the compiler unrolls the full ones.
template <std::size_t N> void FillHexLine(char *out, const std::uint8_t *b, std::size_t n) {
    const std::size_t count = N == PER_LINE ? PER_LINE : n;
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(out + HEX_COLUMN[i], HEX.Digits[b[i]], 2);
        out[CHAR_COLUMN + i] = HEX.Shown[b[i]];
    }
}

// One dump line of n (1 to PER_LINE) bytes into out, which holds lineSize bytes of a blank
// line (HEX_LINE, or HEX_LINE + 2 with the CR LF).
void HexLine(char *out, std::size_t lineSize, const std::uint8_t *b, std::size_t n) {
    std::memcpy(out, BLANK_LINE.Text, lineSize);
    if (n == PER_LINE)
        FillHexLine<PER_LINE>(out, b, n);
    else
        FillHexLine<0>(out, b, n);
}

std::size_t LineCount(std::size_t count) {
    return (count + PER_LINE - 1) / PER_LINE;
}

} // namespace

void AppendHexDump(std::vector<std::string> &lines, const std::uint8_t *bytes, std::size_t count) {
    for (std::size_t start = 0; start < count; start += PER_LINE) {
        std::string line(HEX_LINE, ' ');
        HexLine(line.data(), HEX_LINE, bytes + start, std::min(count - start, PER_LINE));
        lines.push_back(std::move(line));
    }
}

std::size_t HexDumpTextSize(std::size_t count) {
    return LineCount(count) * (HEX_LINE + 2);
}

void AppendHexDumpText(std::string &text, const std::uint8_t *bytes, std::size_t count) {
    std::size_t at = text.size();
    text.resize(at + HexDumpTextSize(count));
    for (std::size_t start = 0; start < count; start += PER_LINE) {
        HexLine(text.data() + at, HEX_LINE + 2, bytes + start, std::min(count - start, PER_LINE));
        at += HEX_LINE + 2;
    }
}

} // namespace qx715
