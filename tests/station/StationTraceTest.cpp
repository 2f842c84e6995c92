// Trace names of watched jobs: safe on Windows, one per adapter and second.
#include "station/StationTrace.h"

#include <gtest/gtest.h>

#include <set>

namespace qx715::cli {
namespace {

TEST(StationTrace, NamesTheAdapterAndTheStartInAWindowsSafeName) {
    std::tm start{};
    start.tm_year = 2026 - 1900;
    start.tm_mon = 11;
    start.tm_mday = 3;
    start.tm_hour = 9;
    start.tm_min = 5;
    start.tm_sec = 7;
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
    EXPECT_EQ(UniqueTraceName("debug-a-20261203-090507.log", taken),
              "debug-a-20261203-090507-3.log");
}

} // namespace
} // namespace qx715::cli
