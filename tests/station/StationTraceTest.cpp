// Trace names of watched jobs: safe on Windows, one per adapter and second.
#include "station/StationTrace.h"

#include "station/text/DisplayText.h"

#include <gtest/gtest.h>

#include <set>

namespace qx715::cli {
namespace {

TEST(StationTrace, NamesTheAdapterAndTheStartInAWindowsSafeName) {
    std::tm start{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for December 2026, and the
    // name gets 20261203.
    start.tm_year = 2026 - 1900;
    start.tm_mon = 11;
    start.tm_mday = 3;
    start.tm_hour = 9;
    start.tm_min = 5;
    start.tm_sec = 7;
    // Characters that Windows forbids and control characters become "-", a space becomes "_", and
    // dots at the end are dropped. In the "evil" case the three-byte U+202E and the stray byte
    // 0xFF give one "-" each, and the third belongs to the date. An empty name becomes "port".
    const struct {
        const char *Adapter;
        const char *Name;
    } cases[] = {
        {"usb-FTDI_FT232R_USB_UART_A10K1XYZ-if00-port0",
         "debug-usb-FTDI_FT232R_USB_UART_A10K1XYZ-if00-port0-20261203-090507.log"},
        {"COM3", "debug-COM3-20261203-090507.log"},
        {"pci-0000:00:14.0-usb-0:2:1.0", "debug-pci-0000-00-14.0-usb-0-2-1.0-20261203-090507.log"},
        {"a<b>c\"d/e\\f|g?h*i", "debug-a-b-c-d-e-f-g-h-i-20261203-090507.log"},
        {"USB Serial Port (COM4)", "debug-USB_Serial_Port_(COM4)-20261203-090507.log"},
        {"串口\t1", "debug-串口-1-20261203-090507.log"},
        {"trailing...", "debug-trailing-20261203-090507.log"},
        {"evil\x1b[31m\xe2\x80\xae\xff", "debug-evil-[31m---20261203-090507.log"},
        {"", "debug-port-20261203-090507.log"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StationTraceName(c.Adapter, start), c.Name) << c.Adapter;
}

TEST(StationTrace, ARepeatedNameGetsTheNextFreeSuffix) {
    const std::set<std::string> used = {"debug-a-20261203-090507.log",
                                        "debug-a-20261203-090507-2.log"};
    const auto taken = [&](const std::string &name) { return used.count(name) > 0; };
    EXPECT_EQ(UniqueTraceName("debug-b-20261203-090507.log", taken), "debug-b-20261203-090507.log");
    // The plain name and "-2" are both taken, so "-3" is the first free one. The number goes
    // before ".log", which keeps the file's type.
    EXPECT_EQ(UniqueTraceName("debug-a-20261203-090507.log", taken),
              "debug-a-20261203-090507-3.log");
}

// An adapter name longer than a file name may be: the trace name keeps the name's start and
// end, and a hash of the whole keeps two such adapters apart.
TEST(StationTrace, ALongAdapterNameIsShortenedToAUniqueNameThatCanBeSaved) {
    std::tm start{};
    start.tm_year = 2026 - 1900;
    start.tm_mday = 1;
    const std::string head = "usb-Vendor_" + std::string(150, 'x');
    // The first two names differ in a single letter, the third has multi-byte characters in its
    // middle, and the last has only control characters.
    const struct {
        std::string Adapter;
    } cases[] = {{head + "_A-if00-port0"},
                 {head + "_B-if00-port0"},
                 {"usb-" + std::string(100, 'y') + "串口适配器" + std::string(100, 'z')},
                 {std::string(300, '\x1b')}};
    std::set<std::string> names;
    for (const auto &c : cases) {
        const std::string name = StationTraceName(c.Adapter, start);
        // The 26 bytes are "debug-" with 6, the date and time with their dashes with 16, and
        // ".log" with 4.
        EXPECT_LE(name.size(), TRACE_ADAPTER_BYTES + 26) << name;
        // 4294967295 is the largest 32-bit number, so this tries a very long ending against the
        // usual limit of 255 bytes for a file name.
        EXPECT_LE((name + ".4294967295.part-99").size(), 255u) << "its part file fits too";
        EXPECT_TRUE(names.insert(name).second) << "unique: " << name;
        EXPECT_EQ(name.rfind("debug-usb-", 0) == 0, c.Adapter.rfind("usb-", 0) == 0) << name;
        // A character cut in half would be changed by Printable, so an unchanged name has none.
        EXPECT_EQ(Printable(name), name) << "whole UTF-8 characters only";
    }
    EXPECT_NE(StationTraceName(cases[0].Adapter, start).find("-if00-port0-"), std::string::npos)
        << "the end of the name stays";
}

} // namespace
} // namespace qx715::cli
