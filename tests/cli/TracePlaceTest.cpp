// Trace file names per port, and the staging that lets the engine's debug.log carry any name.
#include "cli/run/TracePlace.h"
#include "CliTestUtil.h"
#include "TempDir.h"
#include "cli/run/LinkTarget.h"
#include "cli/run/NamedTarget.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qx715::test {
namespace {

using namespace cli;
namespace fs = std::filesystem;

// Checks the path built from the trace option, the number of ports and the device name. With a
// single port an option naming a file is used as it stands; with several, just its folder is kept
// and each port gets its own file. An option that names a folder gets a per-port name in both
// cases.
TEST(TraceNames, PerPortAndSingle) {
    // The folder exists on disk, so its path can be told from a file name without a trailing
    // slash.
    TTempDir dir;
    struct TCase {
        std::string Option;
        bool Several;
        std::string Port;
        std::string Path;
    } cases[] = {
        {"", false, "/dev/ttyUSB0", "debug.log"},
        {"/x/flash.log", false, "/dev/ttyUSB0", "/x/flash.log"},
        {"", true, "/dev/ttyUSB0", "./debug-ttyUSB0.log"},
        {"", true, "/dev/pts/5", "./debug-pts-5.log"},
        {"", true, "COM3", "./debug-COM3.log"},
        {"", true, "/tmp/sim/tty1", "./debug-tty1.log"},
        {"/x/flash.log", true, "/dev/ttyUSB1", "/x/debug-ttyUSB1.log"},
        {dir.Path().string(), true, "/dev/ttyS0", (dir.Path() / "debug-ttyS0.log").string()},
        {dir.Path().string(), false, "/dev/ttyS0", (dir.Path() / "debug-ttyS0.log").string()},
        {"logs/", false, "/dev/ttyS0", "logs/debug-ttyS0.log"},
        {"", true, "/tmp/\xE4\xB8\xB2\xE5\x8F\xA3 1",
         "./debug-\xE4\xB8\xB2\xE5\x8F\xA3_1.log"}, // 串口 1
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TracePathFor(c.Option, c.Several, DeviceNameOf(c.Port)), c.Path) << c.Port;
    EXPECT_EQ(UdpTarget({"192.168.1.20:5000", "192.168.1.20", "5000", 5000}).DeviceName,
              "udp-192.168.1.20-5000");
    // Each colon becomes a dash: ::1 gives --1.
    EXPECT_EQ(UdpTarget({"[::1]:5000", "::1", "5000", 5000}).DeviceName, "udp---1-5000");
}

} // namespace
} // namespace qx715::test
