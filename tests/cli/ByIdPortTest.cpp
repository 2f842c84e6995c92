// Ports picked by their adapter's name: --port by-id:PATTERN against a folder of links.
#include "CliTestUtil.h"
#include "TempDir.h"
#include "link/protocol/ProgramImage.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qx715::test {
namespace {

// --port by-id:PATTERN: the adapters whose link names match, each once, and a clear refusal
// when none does.
TEST(ByIdPorts, PicksTheMatchingAdaptersOutsideTheStation) {
    TTempDir dir;
    const std::string image = dir / "image.bin";
    const std::vector<std::uint8_t> bytes = MakeProgramImage(2048, 2049);
    WriteBytes(image, bytes);
    sim::TSimDevice a, b, other;
    sim::TPtySim ptyA(a), ptyB(b), ptyOther(other);
    const std::filesystem::path ids = dir.Path() / "by-id";
    std::filesystem::create_directories(ids);
    std::filesystem::create_symlink(ptyA.Path(), ids / "usb-FTDI_A-if00-port0");
    std::filesystem::create_symlink(ptyB.Path(), ids / "usb-FTDI_B-if00-port0");
    std::filesystem::create_symlink(ptyOther.Path(), ids / "usb-Prolific_C-if00-port0");
    const TCliRun run = RunInProcess(
        {"update", image, "--port", "by-id:usb-FTDI_*", "--trace", dir.Folder()}, {}, ids.string());
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_TRUE(a.ProgramEnded());
    EXPECT_TRUE(b.ProgramEnded());
    EXPECT_TRUE(other.Requests().empty()) << "not matched, not touched";
    EXPECT_NE(run.Out.find("2 of 2 succeeded"), std::string::npos) << run.Out;

    const TCliRun none =
        RunInProcess({"update", image, "--port", "by-id:usb-CH340*"}, {}, ids.string());
    EXPECT_EQ(none.Exit, 2);
    EXPECT_NE(none.Err.find("--port by-id:usb-CH340*: no adapter matches; adapters:"),
              std::string::npos)
        << none.Err;
}

} // namespace
} // namespace qx715::test
