// Argument handling and exit statuses of the command line, without any instrument.
#include "CliTestUtil.h"
#include "CommTypes.h"
#include "ExitStatus.h"
#include "ImageTools.h"

#include <gtest/gtest.h>

namespace qx715::test {
namespace {

TEST(ExitStatus, FollowsTheErrorCode) {
    struct TCase {
        std::int32_t Result, Code;
        int Exit;
    } cases[] = {
        {JOB_RESULT_OK, ERR_NONE, 0},
        {JOB_RESULT_ERROR, ERR_NONE, 10},
        {JOB_RESULT_ERROR, ERR_CANCELLED, 11},
        {JOB_RESULT_ERROR, ERR_COMMUNICATION, 12},
        {JOB_RESULT_ERROR, ERR_START_ISP, 13},
        {JOB_RESULT_ERROR, ERR_TEST_DEVICE, 14},
        {JOB_RESULT_ERROR, ERR_OPEN_PORT, 15},
        {JOB_RESULT_UNKNOWN, ERR_COMMUNICATION, 12},
        {JOB_RESULT_ERROR, -100000, 255}, // never wraps into the success range
    };
    for (const TCase &c : cases)
        EXPECT_EQ(cli::JobExitStatus(c.Result, c.Code), c.Exit) << c.Result << "," << c.Code;
}

class CliArgs : public ::testing::Test {
protected:
    TScratchDir Dir;
    std::string Image = Dir / "image.bin";
    std::string Data = Dir / "data.bin";
    std::string NoPort = "/dev/qx715-no-such-port";

    void SetUp() override {
        WriteBytes(Image, MakeProgramImage(1024, 7));
        WriteBytes(Data, std::vector<std::uint8_t>(600, 0x5A));
    }
};

TEST_F(CliArgs, ExitStatusAndMessagePerCase) {
    std::vector<std::uint8_t> badLength = MakeProgramImage(1024, 7);
    badLength[4] ^= 1;
    WriteBytes(Dir / "bad-length.bin", badLength);

    struct TCase {
        std::vector<std::string> Args;
        int Exit;
        std::string ErrHas;
    } cases[] = {
        {{}, 2, "subcommand"},
        {{"flash"}, 2, ""},
        {{"update", Image}, 2, "--port PORT or --udp HOST:PORT"},
        {{"update", Dir / "missing.bin", "--port", NoPort}, 2, "no such file"},
        {{"update", Dir.Path().string(), "--port", NoPort}, 2, "is a folder"},
        {{"update", Dir / "bad-length.bin", "--port", NoPort}, 2, "程序文件长度错误"},
        {{"update", Image, "--port", NoPort, "--baud", "fast"}, 2, "--baud"},
        {{"update", Image, "--port", NoPort, "--baud", "0"}, 2, "--baud"},
        {{"update", Image, "--udp", "localhost"}, 2, "HOST:PORT"},
        {{"update", Image, "--udp", "localhost:70000"}, 2, "HOST:PORT"},
        {{"update", Image, "--udp", "::1:5000"}, 2, "HOST:PORT"},
        {{"update", Image, "--port", NoPort, "--port", NoPort}, 2, "given twice"},
        {{"update", Image, "--port", NoPort, "--trace", Dir / "no/such/folder.log"}, 2, "does not exist"},
        {{"update", Image, "--port", NoPort}, 15, "port open failed, code -5"},
        {{"update", Image, "--port", NoPort, "--trace", Dir / "t.log", "--json"}, 15, "port open failed"},
        {{"download", Dir / "missing.bin", "--port", NoPort}, 2, "no such file"},
        {{"download", Data, "--port", NoPort, "--command", "$"}, 2, "--command"},
        {{"download", Data, "--port", NoPort, "--command", "$10000"}, 2, "--command"},
        {{"download", Data, "--port", NoPort, "--base", "12x"}, 2, "--base"},
        {{"download", Data, "--port", NoPort, "--command", "48", "--base", "$1000"}, 15, "Cannot open"},
        {{"sample-image", Dir / "s.bin", "--size", "255"}, 2, "--size"},
        {{"check"}, 2, "IMAGE"},
    };
    for (const TCase &c : cases) {
        std::string shown;
        for (const std::string &a : c.Args) shown += a + " ";
        const TCliRun run = RunInProcess(c.Args);
        EXPECT_EQ(run.Exit, c.Exit) << shown << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.ErrHas), std::string::npos) << shown << "\nstderr: " << run.Err;
    }
}

TEST_F(CliArgs, HelpAndVersionSucceed) {
    const TCliRun version = RunInProcess({"--version"});
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Out.rfind("qx715 ", 0), 0u) << version.Out;

    for (const char *command : {"update", "download", "check", "sample-image"}) {
        const TCliRun help = RunInProcess({command, "--help"});
        EXPECT_EQ(help.Exit, 0) << command;
        EXPECT_NE(help.Out.find("Examples:"), std::string::npos) << command << help.Out;
        EXPECT_NE(help.Out.find(std::string("qx715 ") + command), std::string::npos) << command;
    }
    const TCliRun top = RunInProcess({"--help"});
    EXPECT_NE(top.Out.find("Exit status"), std::string::npos) << top.Out;
}

// Several ports: every port fails on its own, the exit status is the first port's, and each
// port has its own trace named after its device.
TEST_F(CliArgs, SeveralPortsEachGetTheirOwnTrace) {
    const TCliRun run = RunInProcess({"update", Image, "--port", "/dev/qx715-none-a", "--port",
                                      "/dev/qx715-none-b", "--trace", Dir / "x.log"});
    EXPECT_EQ(run.Exit, 15);
    EXPECT_TRUE(std::filesystem::exists(Dir / "debug-qx715-none-a.log"));
    EXPECT_TRUE(std::filesystem::exists(Dir / "debug-qx715-none-b.log"));
    EXPECT_FALSE(std::filesystem::exists(Dir / "x.log"));
    EXPECT_NE(run.Out.find("0 of 2 succeeded; failed: /dev/qx715-none-a /dev/qx715-none-b"),
              std::string::npos)
        << run.Out;
}

TEST_F(CliArgs, PortsOfTheSameShortNameKeepApartTraces) {
    const TCliRun run = RunInProcess({"update", Image, "--port", "/tmp/qx715-none-a/port", "--port",
                                      "/tmp/qx715-none-b/port", "--trace", Dir.Path().string()});
    EXPECT_EQ(run.Exit, 15);
    EXPECT_TRUE(std::filesystem::exists(Dir / "debug-port.log"));
    EXPECT_TRUE(std::filesystem::exists(Dir / "debug-port-2.log"));
}

TEST_F(CliArgs, TraceGoesWhereAsked) {
    const std::string trace = Dir / "my-trace.txt";
    const TCliRun run = RunInProcess({"update", Image, "--port", NoPort, "--trace", trace});
    EXPECT_EQ(run.Exit, 15);
    EXPECT_TRUE(std::filesystem::exists(trace));
    // Nothing of the staging is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(Dir.Path())) ++entries;
    EXPECT_EQ(entries, 3); // image.bin, data.bin, my-trace.txt
}

} // namespace
} // namespace qx715::test
