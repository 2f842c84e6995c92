// The port list's rules: which ttys are serial ports, their names and descriptions, the order;
// the registry data that counts as a COM port.
#include "link/transport/SerialPorts.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qx715;
namespace fs = std::filesystem;

namespace {

// Checks the rules behind the port list, first one by one on plain strings, then together on
// Linux. The string tests cover which registry data names a COM port, how a path is shortened for
// display and how names are ordered. For the listing, TSysfsTree builds folders and links in a
// temporary directory and passes their paths to ListSerialPortsIn, so the result does not depend
// on the machine's own ports.
TEST(SerialPorts, ComNamesAsTheRegistryDataGoes) {
    struct TCase {
        const char *Data;
        bool Listed;
    };
    // The first three letters decide, in either case; a number behind them is not required, so
    // "COM" alone is listed.
    for (const TCase c : {TCase{"COM1", true}, TCase{"com5", true}, TCase{"Com12", true},
                          TCase{"COM", true}, TCase{"CNCA0", false}, TCase{"CO", false},
                          TCase{"", false}, TCase{"\\Device\\Serial0", false}})
        EXPECT_EQ(IsComName(c.Data), c.Listed) << "'" << c.Data << "'";
}

TEST(SerialPorts, DisplayNameIsTheLastComponent) {
    EXPECT_EQ(PortDisplayName("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(PortDisplayName("/dev/serial/by-id/usb-FTDI-if00"), "usb-FTDI-if00");
    // Without a slash the whole name is kept.
    EXPECT_EQ(PortDisplayName("COM3"), "COM3");
}

// Digits compare as a number, so ttyUSB2 comes before ttyUSB10, which plain text order would
// reverse.
TEST(SerialPorts, NumbersOrderByValue) {
    std::vector<std::string> names = {"ttyUSB10", "ttyS1",   "ttyUSB2", "ttyACM0",
                                      "ttyS0",    "ttyUSB1", "ttyAMA0"};
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return PortNameLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyAMA0", "ttyS0", "ttyS1", "ttyUSB1",
                                               "ttyUSB2", "ttyUSB10"}));
    // std::sort needs a strict order: a name must not come before itself.
    EXPECT_FALSE(PortNameLess("ttyS1", "ttyS1"));
}

#ifndef _WIN32
// A made-up /sys/class/tty and /dev/serial/by-id: each tty is a folder, "device" a link to
// a device folder, "type" the UART type the serial core reports.
class TSysfsTree {
public:
    TSysfsTree() {
        fs::create_directories(Tty());
        fs::create_directories(ById());
        fs::create_directories(FDir.Path() / "devices/usb1");
    }
    fs::path Tty() const { return FDir.Path() / "class/tty"; }
    fs::path ById() const { return FDir.Path() / "by-id"; }
    // Without device the tty has no "device" entry, as for a virtual console; a null uartType
    // leaves out the "type" file, which is not the same as type "0".
    void Add(const std::string &name, bool device, const char *uartType = nullptr) {
        fs::create_directories(Tty() / name);
        if (device)
            fs::create_directory_symlink(FDir.Path() / "devices/usb1", Tty() / name / "device");
        if (uartType)
            std::ofstream(Tty() / name / "type") << uartType << "\n";
    }
    // The target is stored as text and need not exist. Targets such as ../../ttyUSB0 lead out of
    // this tree, so a link can be matched to its tty only by the target's name.
    void AddById(const std::string &link, const std::string &target) {
        fs::create_symlink(target, ById() / link);
    }
    std::vector<TSerialPort> List() const {
        return ListSerialPortsIn(Tty().string(), ById().string(), "/dev");
    }

private:
    test::TTempDir FDir;
};

// Four of the nine ttys remain: three have no device and two report UART type 0. The ports are
// added out of order to show that the list is sorted.
TEST(SerialPorts, LinuxListsTtysWithHardwareBehindThem) {
    TSysfsTree tree;
    tree.Add("tty0", false); // virtual console
    tree.Add("console", false);
    tree.Add("ptmx", false);
    tree.Add("ttyS0", true, "4"); // a 16550A
    tree.Add("ttyS1", true, "0"); // an empty legacy slot
    tree.Add("ttyS10", true, "0");
    tree.Add("ttyUSB1", true); // USB adapters have no UART type
    tree.Add("ttyUSB0", true);
    tree.Add("ttyACM0", true);
    tree.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
    tree.AddById("usb-Silicon_Labs_CP2102-if00-port0", "../../ttyUSB1");
    // A second link to the same tty; the description expected below is the if00 one.
    tree.AddById("usb-Silicon_Labs_CP2102-if01-port0", "../../ttyUSB1");
    // A link whose tty is not in the tree adds no port.
    tree.AddById("usb-gone", "../../ttyUSB7");

    const std::vector<TSerialPort> ports = tree.List();
    // Stops the test on another count, since the loop indexes expected by the size of ports.
    ASSERT_EQ(ports.size(), 4u);
    const TSerialPort expected[] = {
        {"ttyACM0", "/dev/ttyACM0", ""},
        {"ttyS0", "/dev/ttyS0", ""},
        {"ttyUSB0", "/dev/ttyUSB0", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
        {"ttyUSB1", "/dev/ttyUSB1", "usb-Silicon_Labs_CP2102-if00-port0"},
    };
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i].Name, expected[i].Name) << i;
        EXPECT_EQ(ports[i].Path, expected[i].Path) << i;
        EXPECT_EQ(ports[i].Description, expected[i].Description) << i;
    }
}

// Missing folders give an empty list, not an exception.
TEST(SerialPorts, LinuxWithoutSysfsListsNothing) {
    EXPECT_TRUE(ListSerialPortsIn("/nonexistent/class/tty", "/nonexistent/by-id", "/dev").empty());
}
#endif

} // namespace
