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

// Each byte's two digits and the space behind them as one 4-byte store. A line's bytes go in
// order, so each store's fourth byte is a space that the next byte's digits overwrite or that
// falls on a gap of the layout.
struct THexTable {
    char Digits[256][4];
};

constexpr THexTable MakeHexTable() {
    constexpr char digits[] = "0123456789ABCDEF";
    THexTable t{};
    for (int b = 0; b < 256; ++b) {
        t.Digits[b][0] = digits[b >> 4];
        t.Digits[b][1] = digits[b & 0x0F];
        t.Digits[b][2] = ' ';
        t.Digits[b][3] = ' ';
    }
    return t;
}

constexpr THexTable HEX = MakeHexTable();

static_assert(HEX_COLUMN[PER_LINE - 1] + sizeof HEX.Digits[0] <= TRACE_DUMP_SEMICOLON);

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

// The character column of a full line: a byte above 0x20 as itself, else a space, which is
// the larger of the byte and 0x20; written so that the compiler does all 16 at once.
constexpr bool ShownIsTheLarger() {
    for (int b = 0; b < 256; ++b)
        if (TraceDumpShown(static_cast<std::uint8_t>(b)) != static_cast<char>(std::max(b, 0x20)))
            return false;
    return true;
}
static_assert(ShownIsTheLarger());

void FillShownFull(char *out, const std::uint8_t *b) {
    std::uint8_t shown[PER_LINE];
    for (std::size_t i = 0; i < PER_LINE; ++i)
        shown[i] = std::max<std::uint8_t>(b[i], 0x20);
    std::memcpy(out + CHAR_COLUMN, shown, PER_LINE);
}

template <std::size_t... I>
void FillDigitsFull(char *out, const std::uint8_t *b, std::index_sequence<I...>) {
    (std::memcpy(out + TraceDumpColumn(I), HEX.Digits[b[I]], sizeof HEX.Digits[0]), ...);
}

// The bytes of one dump line into a blank line: a full line with every column known to the
// compiler, a dump's last one byte by byte.
void FillHexLine(char *out, const std::uint8_t *b, std::size_t n) {
    if (n == PER_LINE) {
        FillDigitsFull(out, b, std::make_index_sequence<PER_LINE>{});
        FillShownFull(out, b);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(out + HEX_COLUMN[i], HEX.Digits[b[i]], sizeof HEX.Digits[0]);
        out[CHAR_COLUMN + i] = TraceDumpShown(b[i]);
    }
}

// One dump line of n (1 to PER_LINE) bytes into out, which holds lineSize bytes of a blank
// line (HEX_LINE, or HEX_LINE + 2 with the CR LF).
void HexLine(char *out, std::size_t lineSize, const std::uint8_t *b, std::size_t n) {
    std::memcpy(out, BLANK_LINE.Text, lineSize);
    FillHexLine(out, b, n);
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

void PutHexDumpText(char *out, const std::uint8_t *bytes, std::size_t count) {
    for (std::size_t start = 0; start < count; start += PER_LINE) {
        HexLine(out, HEX_LINE + 2, bytes + start, std::min(count - start, PER_LINE));
        out += HEX_LINE + 2;
    }
}

void AppendHexDumpText(std::string &text, const std::uint8_t *bytes, std::size_t count) {
    const std::size_t at = text.size();
    text.resize(at + HexDumpTextSize(count));
    PutHexDumpText(text.data() + at, bytes, count);
}

} // namespace qx715
