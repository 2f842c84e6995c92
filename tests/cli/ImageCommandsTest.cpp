// `qx715 check` on the image cases that matter, and `qx715 sample-image`.
#include "CliTestUtil.h"
#include "TempDir.h"
#include "cli/commands/ImageTools.h"
#include "link/protocol/Frame.h"

#include <gtest/gtest.h>

namespace qx715::test {
namespace {

// Image builds program images with a chosen length field and a good or bad word sum, and the tests
// run the commands in-process on them in a temporary folder. The length field is written before
// balancing because it is part of the sum, and the sum is spoiled only after balancing. Images
// written by sample-image are judged twice, by CheckProgramImage and by the check command.
std::vector<std::uint8_t> Image(std::size_t size, std::uint32_t lengthField, bool balanced = true) {
    std::vector<std::uint8_t> bytes(size);
    // Keeps the low byte only: i = 7 gives 270, stored as 14. Neighbouring bytes always differ.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The words at offsets 4 and 8 end at byte 12; a shorter image has no room for them and keeps
    // the bare pattern.
    if (size >= 12) {
        PutLe32(bytes.data() + 4, lengthField);
        BalanceWordSum(bytes);
        // Byte 20 is the low byte of its word and holds 0xEF; the flip makes it 0xEE, so the sum
        // goes from 0 to 0xFFFFFFFF.
        if (!balanced)
            bytes[20] ^= 0x01;
    }
    return bytes;
}

TEST(CheckCommand, VerdictPerImage) {
    TTempDir dir;
    // Balancing covers 250 words, bytes 0 to 999, so changing byte 1000 afterwards must leave the
    // verdict OK.
    std::vector<std::uint8_t> tail1001 = Image(1001, 1001);
    tail1001[1000] = 0xAB; // the last byte belongs to no word

    // The sizes sit on both sides of the 256-byte minimum. The wrong-length images are still
    // balanced, so only the length can fail them.
    struct TCase {
        const char *Name;
        std::vector<std::uint8_t> Bytes;
        int Exit;
        const char *Verdict;
    } cases[] = {
        {"empty", {}, 2, "程序文件数据错误"},
        {"255 bytes", Image(255, 255), 2, "程序文件数据错误"},
        {"256 bytes exactly", Image(256, 256), 0, "verdict:      OK"},
        {"1001 bytes, tail not summed", tail1001, 0, "verdict:      OK"},
        {"length field one more", Image(1024, 1025), 2, "程序文件长度错误"},
        {"length field one less", Image(1024, 1023), 2, "程序文件长度错误"},
        {"word sum not 0", Image(1024, 1024, false), 2, "程序文件校验和错误"},
    };
    for (const TCase &c : cases) {
        const std::string path = dir / "image.bin";
        WriteBytes(path, c.Bytes);
        const TCliRun run = RunInProcess({"check", path});
        EXPECT_EQ(run.Exit, c.Exit) << c.Name;
        EXPECT_NE(run.Out.find(c.Verdict), std::string::npos) << c.Name << "\n" << run.Out;
        // The verdict is on standard output in every case; a refusal repeats it on standard error.
        if (c.Exit != 0) {
            EXPECT_NE(run.Err.find(c.Verdict), std::string::npos) << c.Name;
        }
    }
}

TEST(CheckCommand, ReportsTheFacts) {
    TTempDir dir;
    // The sum is balanced with the wrong length already in place, so the report must show a zero
    // sum beside the length mismatch.
    WriteBytes(dir / "image.bin", Image(1024, 1025));
    const TCliRun run = RunInProcess({"check", dir / "image.bin"});
    EXPECT_NE(run.Out.find("size:         1024 bytes"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("length field: 1025 (differs from the size)"), std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("word sum:     0x00000000"), std::string::npos) << run.Out;
}

TEST(SampleImage, WritesImagesThatPassTheChecks) {
    TTempDir dir;
    struct TCase {
        std::vector<std::string> SizeArgs;
        std::size_t Size;
    } cases[] = {{{}, 4096},
                 {{"--size", "256"}, 256},
                 {{"--size", "1003"}, 1003},
                 {{"--size", "20000"}, 20000}};
    // All cases write the same file, 4096 bytes first and then 256, so the size check also shows
    // that no old tail is left behind.
    for (const TCase &c : cases) {
        std::vector<std::string> args{"sample-image", dir / "s.bin"};
        args.insert(args.end(), c.SizeArgs.begin(), c.SizeArgs.end());
        ASSERT_EQ(RunInProcess(args).Exit, 0) << c.Size;
        const std::vector<std::uint8_t> bytes = ReadBytes(dir / "s.bin");
        ASSERT_EQ(bytes.size(), c.Size);
        EXPECT_EQ(GetLe32(bytes.data() + 4), c.Size);
        EXPECT_EQ(CheckProgramImage(bytes.data(), bytes.size()), TImageCheck::icOk) << c.Size;
        EXPECT_EQ(RunInProcess({"check", dir / "s.bin"}).Exit, 0) << c.Size;
    }
    // Varied content, not a constant fill that a byte-order slip would still pass.
    const std::vector<std::uint8_t> bytes = ReadBytes(dir / "s.bin");
    EXPECT_NE(bytes[100], bytes[101]);
}

} // namespace
} // namespace qx715::test
