// Ports picked by a pattern over their adapters' names.
#include "link/transport/PortPattern.h"

#include <gtest/gtest.h>

namespace qx715 {
namespace {

std::vector<std::string> NamesOf(const std::vector<TPortEvent> &entries) {
    std::vector<std::string> names;
    for (const TPortEvent &entry : entries)
        names.push_back(entry.Name);
    return names;
}

TEST(PortPattern, TakesThePatternOnlyAfterTheByIdPrefix) {
    EXPECT_EQ(ByIdPattern("by-id:*FTDI*"), "*FTDI*");
    EXPECT_EQ(ByIdPattern("by-id:"), "");
    EXPECT_EQ(ByIdPattern("/dev/ttyUSB0"), std::nullopt);
    EXPECT_EQ(ByIdPattern("COM3"), std::nullopt);
    EXPECT_EQ(ByIdPattern("/dev/serial/by-id/usb-x"), std::nullopt);
}

TEST(PortPattern, SelectsTheEntriesWhoseNamesMatchEachDeviceOnce) {
    const std::string byId = "/dev/serial/by-id/";
    const std::vector<TPortEvent> entries = {
        {TPortEvent::TKind::pkPresent, "usb-FTDI_FT232R_USB_UART_A10K1-if00-port0",
         byId + "usb-FTDI_FT232R_USB_UART_A10K1-if00-port0", "/dev/ttyUSB0"},
        {TPortEvent::TKind::pkPresent, "usb-FTDI_FT232R_USB_UART_A10K1-port0",
         byId + "usb-FTDI_FT232R_USB_UART_A10K1-port0", "/dev/ttyUSB0"}, // the same adapter
        {TPortEvent::TKind::pkPresent, "usb-Prolific_Technology_Inc._USB-Serial-if00-port0",
         byId + "usb-Prolific_Technology_Inc._USB-Serial-if00-port0", "/dev/ttyUSB1"},
        {TPortEvent::TKind::pkPresent, "usb-FTDI_FT232R_USB_UART_B77Q2-if00-port0",
         byId + "usb-FTDI_FT232R_USB_UART_B77Q2-if00-port0", "/dev/ttyUSB2"},
    };
    const struct {
        const char *Pattern;
        std::vector<std::string> Names;
    } cases[] = {
        {"*FTDI*",
         {"usb-FTDI_FT232R_USB_UART_A10K1-if00-port0",
          "usb-FTDI_FT232R_USB_UART_B77Q2-if00-port0"}},
        {"usb-Prolific*", {"usb-Prolific_Technology_Inc._USB-Serial-if00-port0"}},
        {"*_B77Q?-*", {"usb-FTDI_FT232R_USB_UART_B77Q2-if00-port0"}},
        {"*_[AB]*-port0",
         {"usb-FTDI_FT232R_USB_UART_A10K1-if00-port0",
          "usb-FTDI_FT232R_USB_UART_B77Q2-if00-port0"}},
        {"*", // every adapter once, though one has two links
         {"usb-FTDI_FT232R_USB_UART_A10K1-if00-port0",
          "usb-Prolific_Technology_Inc._USB-Serial-if00-port0",
          "usb-FTDI_FT232R_USB_UART_B77Q2-if00-port0"}},
        {"*ftdi*", {}},       // letter case counts, as in the file names
        {"/dev/ttyUSB0", {}}, // a by-id pattern is over the by-id names, not the targets
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamesOf(SelectPortsByPattern(entries, c.Pattern, false)), c.Names) << c.Pattern;
}

TEST(PortPattern, MatchesTheDescriptionToo_WhereTheRegistryGivesIt) {
    const std::vector<TPortEvent> ports = {
        {TPortEvent::TKind::pkPresent, "COM3", "COM3", "VCP0"},
        {TPortEvent::TKind::pkPresent, "COM4", "COM4", "Serial0"},
        {TPortEvent::TKind::pkPresent, "COM7", "COM7", "VCP1"},
    };
    EXPECT_EQ(NamesOf(SelectPortsByPattern(ports, "VCP*", true)),
              (std::vector<std::string>{"COM3", "COM7"}));
    EXPECT_EQ(NamesOf(SelectPortsByPattern(ports, "COM4", true)),
              (std::vector<std::string>{"COM4"}));
    EXPECT_TRUE(SelectPortsByPattern(ports, "VCP*", false).empty());
}

} // namespace
} // namespace qx715
