// The retry line after failures: the job again on just the failed ports, quoted for the shell.
#include "CliTestUtil.h"
#include "TempDir.h"
#include "link/protocol/ProgramImage.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"
#include "station/text/ShellQuote.h"

#include <gtest/gtest.h>

namespace qx715::test {
namespace {

// Checks ShellQuote against fixed pairs, then looks for the same quoting in the retry line that a
// command run in-process prints. That run gives one job two ports, a simulated instrument and a
// path that cannot be opened, so one port succeeds while the other fails. A second run on the good
// port alone must exit with 0 and print no retry line.
TEST(ShellQuote, QuotesWhatTheShellWouldReadOtherwise) {
    struct TCase {
        const char *Arg;
        const char *Quoted;
    } cases[] = {
        {"/dev/serial/by-id/usb-FTDI_A1-if00-port0", "/dev/serial/by-id/usb-FTDI_A1-if00-port0"},
        {"$30", "'$30'"},
        {"my image.bin", "'my image.bin'"},
        {"it's", "'it'\\''s'"},
        {"", "''"},
        {"a*b", "'a*b'"},
        {"串口1", "串口1"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ShellQuote(c.Arg), c.Quoted) << c.Arg;
}

TEST(RetryLine, NamesJustTheFailedPortsWithTheJobsOptions) {
    TTempDir dir;
    const std::string image = dir / "my image.bin";
    WriteBytes(image, MakeProgramImage(2048, 2049));
    sim::TSimDevice dev;
    sim::TPtySim pty(dev);
    // The apostrophe is the hard case: the quoted text is closed, \' is added and a new quote
    // opens, so none's comes out as none'\''s.
    const std::string missing = "/tmp/qx715-none's/port";
    const TCliRun run = RunInProcess({"update", image, "--port", pty.Path(), "--port", missing,
                                      "--baud", "115200", "--trace", dir.Folder()});
    EXPECT_EQ(run.Exit, 15) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("retry the failed ports: qx715 update " + ShellQuote(image) +
                           " --baud 115200 --trace " + dir.Folder() +
                           " --port '/tmp/qx715-none'\\''s/port'\n"),
              std::string::npos)
        << run.Out;
    EXPECT_TRUE(dev.ProgramEnded()) << "the other port's job went through";

    const TCliRun ok =
        RunInProcess({"update", image, "--port", pty.Path(), "--trace", dir.Folder()});
    EXPECT_EQ(ok.Exit, 0) << ok.Err;
    EXPECT_EQ(ok.Out.find("retry"), std::string::npos) << ok.Out;
}

} // namespace
} // namespace qx715::test
