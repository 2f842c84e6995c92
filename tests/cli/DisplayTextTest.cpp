// Names from outside on a person's terminal: what is written out, how wide it is, how it is cut,
// and how the retry line quotes it for the shell.
#include "station/text/DisplayText.h"
#include "station/text/ShellQuote.h"

#include <gtest/gtest.h>

namespace qx715::cli {
namespace {

TEST(DisplayText, WritesOutWhatDoesNotPrint) {
    const struct {
        const char *Text, *Shown;
    } cases[] = {
        {"usb-FTDI_A1-if00-port0", "usb-FTDI_A1-if00-port0"},
        {"串口 1", "串口 1"},
        {"red\x1b[31mRED", "red\\x1B[31mRED"},
        {"title\x1b]0;pwned\x07", "title\\x1B]0;pwned\\x07"},
        {"forged\nok", "forged\\x0Aok"},
        {"cr\rtab\tdel\x7f", "cr\\x0Dtab\\x09del\\x7F"},
        {"c1\xc2\x9b"
         "31m",
         "c1\\u{009B}31m"},                              // CSI as one code point
        {"right\xe2\x80\xaeleft", "right\\u{202E}left"}, // a direction override
        {"zero\xe2\x80\x8bwidth", "zero\\u{200B}width"},
        {"bom\xef\xbb\xbf", "bom\\u{FEFF}"},
        {"bad\xff\xfe", "bad\\xFF\\xFE"},   // no UTF-8
        {"cut\xe4\xb8", "cut\\xE4\\xB8"},   // a truncated sequence
        {"over\xc0\xaf", "over\\xC0\\xAF"}, // an overlong '/'
        {"é combining e\xcc\x81", "é combining e\xcc\x81"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Printable(c.Text), c.Shown) << c.Shown;
}

// Width is neither bytes nor code points: a combining accent adds 0 columns, a CJK or full-width
// character 2. So "usb-串口_1" is 4 + 4 + 2 = 10.
TEST(DisplayText, MeasuresInTerminalColumns) {
    const struct {
        const char *Text;
        std::size_t Width;
    } cases[] = {
        {"", 0},          {"ttyUSB0", 7},  {"串口", 4}, {"usb-串口_1", 10},
        {"e\xcc\x81", 1}, {"ｆｕｌｌ", 8}, {"한글", 4}, {"\xf0\x9f\x94\x8c", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DisplayWidth(c.Text), c.Width) << c.Text;
}

// FitKeepingEnd fills the width exactly, marking a cut with one "~" column. At 6 columns, "~"
// leaves 5 for "串口适配器": two wide characters take 4 and a space pads the last. CutToWidth keeps the
// start and does not pad, so at 5 it returns only 4 columns.
TEST(DisplayText, CutsAndPadsByColumnsNeverInsideACharacter) {
    const struct {
        const char *Text;
        std::size_t Width;
        const char *Kept, *Cut;
    } cases[] = {
        {"ttyUSB0", 10, "ttyUSB0   ", "ttyUSB0"},
        {"usb-FTDI_A50285BI-if00", 10, "~85BI-if00", "usb-FTDI_A"},
        {"串口适配器", 5, "~配器", "串口"},
        {"串口适配器", 6, "~配器 ", "串口适"}, // one more wide one would not fit: a space
        {"ab串", 3, "~串", "ab"},
    };
    for (const auto &c : cases) {
        const std::string kept = FitKeepingEnd(c.Text, c.Width);
        EXPECT_EQ(kept, c.Kept) << c.Text << " at " << c.Width;
        EXPECT_EQ(DisplayWidth(kept), c.Width) << c.Text << " at " << c.Width;
        EXPECT_EQ(CutToWidth(c.Text, c.Width), c.Cut) << c.Text << " at " << c.Width;
    }
}

#ifndef _WIN32
// The quoting grows with the content: none for plain words, single quotes for a space, and $'...'
// once something unprintable is present, where backslashes and quotes need a backslash too. The
// escape takes at most two hex digits, so in "\x091" the tab ends before the digit 1.
TEST(ShellQuote, ControlCharactersGoInAnsiCQuotesAndPasteBackExactly) {
    const struct {
        const char *Arg, *Quoted;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb 1", "'/dev/serial/by-id/usb 1'"},
        {"/x/evil\x1b[31m", "$'/x/evil\\x1B[31m'"},
        {"/x/new\nline's", "$'/x/new\\x0Aline\\'s'"},
        {"/x/back\\slash\x07", "$'/x/back\\\\slash\\x07'"},
        {"/x/\xe2\x80\xae", "$'/x/\\xE2\\x80\\xAE'"},
        {"/x/串口\t1", "$'/x/串口\\x091'"},
    };
    for (const auto &c : cases) {
        const std::string quoted = ShellQuote(c.Arg);
        EXPECT_EQ(quoted, c.Quoted) << c.Arg;
        // Printable has to leave the quoted line unchanged, which shows that no raw control or
        // invisible character is left in it.
        EXPECT_EQ(Printable(quoted), quoted) << "the line itself prints";
    }
}
#endif

} // namespace
} // namespace qx715::cli
