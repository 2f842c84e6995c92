// Integer texts, program image checks and loading files into FData.
#include "TempDir.h"
#include "link/protocol/CommExceptions.h"
#include "link/protocol/DigitText.h"
#include "link/protocol/Frame.h"
#include "link/protocol/IntText.h"
#include "link/protocol/MemoryStream.h"
#include "link/protocol/ProgramImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qx715;

namespace {

// Covers the input side of a job: number texts, the checks on a program image and loading a file.
// ParseIntText takes signs and hex prefixes and yields a 32-bit value, while ParseDigits takes
// bare digits in a given base up to a given limit; both return an empty optional for a bad text.
// The image tests use Image, which makes bytes that pass the length and sum checks unless told
// otherwise, so a case can break one rule at a time.
TEST(IntText, ParsesAsTheSettingsAndListsWriteThem) {
    struct TCase {
        const char *Text;
        std::optional<std::int32_t> Value;
    };
    // Hex may fill all 32 bits and is then read as signed, so $FFFFFFFF is -1, while decimal
    // 2147483648 is out of range. A prefix without digits, a blank or a trailing letter refuses
    // the whole text.
    for (const TCase c :
         {TCase{"0", 0}, TCase{"57600", 57600}, TCase{"-12", -12}, TCase{"+7", 7},
          TCase{"$30", 0x30}, TCase{"0x1000", 0x1000}, TCase{"$FFFFFFFF", -1},
          TCase{"2147483647", 2147483647}, TCase{"-2147483648", INT32_MIN},
          TCase{"2147483648", std::nullopt}, TCase{"", std::nullopt}, TCase{"$", std::nullopt},
          TCase{"12a", std::nullopt}, TCase{" 1", std::nullopt}, TCase{"$1FFFFFFFF", std::nullopt},
          TCase{"abc", std::nullopt}})
        EXPECT_EQ(ParseIntText(c.Text), c.Value) << "'" << c.Text << "'";
    // The throwing counterpart, for a text that is no number.
    EXPECT_THROW(StrToInt("x1"), Exception);
}

// The digits alone: the command line's counts and addresses take no sign, and their limit is
// the caller's.
TEST(DigitText, ReadsOnlyDigitsUpToTheLimit) {
    struct TCase {
        const char *Digits;
        int Base;
        std::uint64_t Max;
        std::optional<std::uint64_t> Value;
    };
    constexpr std::uint64_t ALL = UINT64_MAX;
    // Max itself is allowed. One above UINT64_MAX must be refused, not wrapped to 0, and leading
    // zeros do not count towards overflow: 23 digits ending in 7 pass a limit of 9. An 0x prefix
    // is refused even in base 16.
    for (const TCase c :
         {TCase{"65535", 10, 0xFFFF, 0xFFFF}, TCase{"65536", 10, 0xFFFF, {}},
          TCase{"ffFF", 16, 0xFFFF, 0xFFFF}, TCase{"10000", 16, 0xFFFF, {}},
          TCase{"18446744073709551615", 10, ALL, ALL}, TCase{"18446744073709551616", 10, ALL, {}},
          TCase{"00000000000000000000007", 10, 9, 7}, TCase{"1F", 10, ALL, {}},
          TCase{"+5", 10, ALL, {}}, TCase{"-5", 10, ALL, {}}, TCase{"0x10", 16, ALL, {}},
          TCase{" 5", 10, ALL, {}}, TCase{"5 ", 10, ALL, {}}, TCase{"", 10, ALL, {}}})
        EXPECT_EQ(ParseDigits(c.Digits, c.Base, c.Max), c.Value)
            << "'" << c.Digits << "' base " << c.Base;
}

// An image of size bytes whose length field holds lengthField and whose words sum to
// sum (the last whole word balances it).
std::vector<std::uint8_t> Image(std::size_t size, std::uint32_t lengthField,
                                std::uint32_t sum = 0) {
    std::vector<std::uint8_t> img(size);
    for (std::size_t i = 0; i < size; ++i)
        img[i] = static_cast<std::uint8_t>(i * 31 + 7);
    if (size >= 8)
        PutLe32(img.data() + 4, lengthField);
    // Below 12 bytes the last whole word would be the length field itself, at offset 4.
    if (size >= 16) {
        std::uint32_t s = 0;
        // For 1001 bytes this is (250 - 1) * 4 = 996, so byte 1000 lies outside the summed words.
        const std::size_t last = (size / 4 - 1) * 4;
        // Cleared first so that s holds the other words only; sum - s, modulo 2^32, then brings
        // the total to sum.
        PutLe32(img.data() + last, 0);
        for (std::size_t i = 0; i + 4 <= size; i += 4)
            s += GetLe32(img.data() + i);
        PutLe32(img.data() + last, sum - s);
    }
    return img;
}

TEST(ProgramImage, ChecksRunInOrder) {
    struct TCase {
        const char *Name;
        std::vector<std::uint8_t> Bytes;
        TImageCheck Expected;
    };
    // The 255-byte image has a matching length and sum, so only its size refuses it. Likewise the
    // wrong lengths come with a balanced sum, and the wrong sum with a right length.
    const TCase cases[] = {
        {"empty", {}, TImageCheck::icTooShort},
        {"255 bytes", Image(255, 255), TImageCheck::icTooShort},
        {"256 bytes, sum 0", Image(256, 256), TImageCheck::icOk},
        {"1001 bytes, tail not summed", Image(1001, 1001), TImageCheck::icOk},
        {"length one more", Image(1024, 1025), TImageCheck::icBadLength},
        {"length one less", Image(1024, 1023), TImageCheck::icBadLength},
        {"sum off by one", Image(1024, 1024, 1), TImageCheck::icBadChecksum},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckProgramImage(c.Bytes.data(), c.Bytes.size()), c.Expected) << c.Name;
    EXPECT_STREQ(ImageCheckMessage(TImageCheck::icTooShort), "程序文件数据错误");
    EXPECT_STREQ(ImageCheckMessage(TImageCheck::icBadLength), "程序文件长度错误");
    EXPECT_STREQ(ImageCheckMessage(TImageCheck::icBadChecksum), "程序文件校验和错误");
}

TEST(ProgramImage, TailByteOfOddSizeDoesNotCount) {
    auto img = Image(1001, 1001);
    // Byte 1000 follows the 250 whole words, so changing it leaves the sum at 0.
    img[1000] ^= 0xFF;
    EXPECT_EQ(CheckProgramImage(img.data(), img.size()), TImageCheck::icOk);
}

TEST(MemoryStream, LoadsRegularFilesAndRefusesOthers) {
    const test::TTempDir temp;
    const auto &dir = temp.Path();
    { std::ofstream(dir / "f.bin", std::ios::binary) << "abc"; }
    TMemoryStream s;
    s.LoadFromFile((dir / "f.bin").string());
    EXPECT_EQ(s.Size(), 3);
    std::uint8_t buf[8];
    // Asking for more than is left returns what there is, then 0 at the end.
    EXPECT_EQ(s.Read(buf, 8), 3u);
    EXPECT_EQ(s.Read(buf, 8), 0u);
    // A missing file, a folder and a device that never ends: reading /dev/zero to its end would
    // not return.
    for (const std::string &bad :
         {(dir / "missing").string(), dir.string(), std::string("/dev/zero")})
        EXPECT_THROW(s.LoadFromFile(bad), EFileError) << bad;
    EXPECT_EQ(s.Size(), 3) << "a refused load leaves the content";
}

} // namespace
