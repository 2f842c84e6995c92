// The serial port's latency settings against a made-up sysfs tree: a USB adapter's latency
// timer is lowered to 1 ms where it can be, and a warning with the fix comes where it cannot.
#include "TempDir.h"
#include "link/transport/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qx715;
namespace fs = std::filesystem;

namespace {

class LowLatency : public ::testing::Test {
protected:
    test::TTempDir Temp;
    fs::path Tty = Temp.Path() / "class" / "tty" / "ttyUSBqx9";

    // A latency timer at where (relative to the tty's folder) holding text.
    fs::path Timer(const std::string &where, const std::string &text) {
        const fs::path path = Tty / where;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    static std::string Read(const fs::path &path) {
        std::ifstream in(path);
        std::string text;
        in >> text;
        return text;
    }
    std::string Run(const std::string &port = "/dev/ttyUSBqx9") {
        return PlatformLowLatency(-1, port, Temp.Path().string());
    }
};

TEST_F(LowLatency, TimerIsLoweredToOneMillisecondWhereverTheDriverKeepsIt) {
    // ftdi_sio keeps it on the port's device, other drivers on the device's parent.
    for (const char *where : {"device/latency_timer", "device/../latency_timer"}) {
        fs::remove_all(Tty);
        fs::create_directories(Tty / "device");
        const fs::path timer = Timer(where, "16\n");
        EXPECT_EQ(Run(), "") << where;
        EXPECT_EQ(Read(timer), "1") << where;
    }
}

TEST_F(LowLatency, NothingToDoGivesNoWarning) {
    const fs::path timer = Timer("device/latency_timer", "1\n");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Read(timer), "1");
    // A pseudo-terminal, or a driver without a timer, has no entry at all.
    EXPECT_EQ(Run("/dev/pts/7"), "");
    fs::remove_all(Tty);
    EXPECT_EQ(Run(), "");
}

TEST_F(LowLatency, TimerThatCannotBeLoweredIsReportedWithTheFix) {
    // A read-only sysfs attribute refuses writing even to root; it stands in for a timer the
    // user may not change.
    const fs::path readOnly = "/sys/devices/system/cpu/kernel_max";
    if (!fs::exists(readOnly) || Read(readOnly).empty() || Read(readOnly) == "0" ||
        Read(readOnly) == "1")
        GTEST_SKIP() << "no read-only sysfs number to stand in for the timer";
    fs::create_directories(Tty / "device");
    fs::create_symlink(readOnly, Tty / "device" / "latency_timer");
    const std::string warning = Run();
    EXPECT_NE(warning.find("/dev/ttyUSBqx9"), std::string::npos) << warning;
    EXPECT_NE(warning.find("latency timer is " + Read(readOnly) + " ms"), std::string::npos)
        << warning;
    EXPECT_NE(warning.find("echo 1 > " + readOnly.string()), std::string::npos) << warning;
    EXPECT_NE(warning.find("ATTR{latency_timer}=\"1\""), std::string::npos) << warning;
}

} // namespace
