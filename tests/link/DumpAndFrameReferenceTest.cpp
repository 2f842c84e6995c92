// The hex dump and the request frame, built by tables and words, against plain byte-by-byte
// references written from their layouts, over random bytes of every length up to 300 and
// every alignment of the input.
#include "link/protocol/Frame.h"
#include "link/trace/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace qx715;

namespace {

// 16 bytes a line: four spaces, "XX " a byte with three more spaces after the 8th and 16th
// positions (blank where a line is short), four spaces, ';', a character a byte (a space for
// 0x20 and below), padded with spaces.
std::vector<std::string> ReferenceDump(const std::uint8_t *bytes, std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < count; start += 16) {
        std::string hex = "    ", chars;
        for (std::size_t i = 0; i < 16; ++i) {
            if (start + i < count) {
                char digits[4];
                std::snprintf(digits, sizeof digits, "%02X ", bytes[start + i]);
                hex += digits;
                chars += bytes[start + i] > 0x20 ? static_cast<char>(bytes[start + i]) : ' ';
            } else {
                hex += "   ";
                chars += ' ';
            }
            if (i == 7 || i == 15)
                hex += "   ";
        }
        hex += "    ;";
        hex += chars;
        lines.push_back(hex);
    }
    return lines;
}

std::vector<std::uint8_t> ReferenceRequest(std::uint16_t command, std::uint32_t address,
                                           const std::uint8_t *payload, std::size_t length,
                                           bool withCheck) {
    std::vector<std::uint8_t> frame{FRAME_START,
                                    FRAME_MARKER,
                                    static_cast<std::uint8_t>(command),
                                    static_cast<std::uint8_t>(command >> 8),
                                    static_cast<std::uint8_t>(address),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address >> 16),
                                    static_cast<std::uint8_t>(address >> 24),
                                    static_cast<std::uint8_t>(length),
                                    static_cast<std::uint8_t>(length >> 8)};
    std::uint8_t header = 0;
    for (const std::uint8_t b : frame)
        header ^= b;
    frame.push_back(header);
    frame.push_back(0x00);
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < length; ++i) {
        frame.push_back(payload[i]);
        check ^= payload[i];
    }
    if (withCheck && length > 0)
        frame.push_back(check);
    return frame;
}

constexpr std::size_t MAX_LENGTH = 300;
constexpr int INPUTS_A_LENGTH = 24;

// Random bytes at every offset into an aligned buffer, so word loads meet every alignment.
class RandomInputs {
public:
    std::mt19937 Random{20261226};
    std::vector<std::uint8_t> Storage = std::vector<std::uint8_t>(MAX_LENGTH + 16);

    const std::uint8_t *Next(std::size_t offset) {
        std::uniform_int_distribution<int> byte(0, 255);
        // Some inputs only of the bytes that the character column treats specially.
        const bool edges = Random() % 4 == 0;
        for (std::uint8_t &b : Storage)
            b = edges ? static_cast<std::uint8_t>(0x1F + Random() % 3) : byte(Random);
        return Storage.data() + offset;
    }
};

TEST(DumpReference, EveryLengthAndAlignmentGivesTheReferenceLines) {
    RandomInputs inputs;
    for (std::size_t length = 0; length <= MAX_LENGTH; ++length) {
        for (int n = 0; n < INPUTS_A_LENGTH; ++n) {
            const std::uint8_t *bytes = inputs.Next(static_cast<std::size_t>(n) % 8);
            const std::vector<std::string> expected = ReferenceDump(bytes, length);

            std::vector<std::string> lines{"kept"};
            AppendHexDump(lines, bytes, length);
            ASSERT_EQ(lines.size(), expected.size() + 1) << length << " bytes";
            ASSERT_EQ(lines[0], "kept");
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(lines[i + 1], expected[i]) << length << " bytes, line " << i;

            std::string text = "before\r\n", expectedText = text;
            for (const std::string &line : expected)
                expectedText += line + "\r\n";
            AppendHexDumpText(text, bytes, length);
            ASSERT_EQ(text, expectedText) << length << " bytes";
            ASSERT_EQ(HexDumpTextSize(length), expectedText.size() - 8) << length << " bytes";
        }
    }
}

TEST(DumpReference, EveryByteValueShowsAsTheReferenceSays) {
    std::vector<std::uint8_t> all(256);
    for (int b = 0; b < 256; ++b)
        all[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    std::vector<std::string> lines;
    AppendHexDump(lines, all.data(), all.size());
    EXPECT_EQ(lines, ReferenceDump(all.data(), all.size()));
}

TEST(FrameReference, EveryLengthAndAlignmentGivesTheReferenceRequest) {
    RandomInputs inputs;
    for (std::size_t length = 0; length <= MAX_LENGTH; ++length) {
        for (int n = 0; n < INPUTS_A_LENGTH; ++n) {
            const std::uint8_t *payload = inputs.Next(static_cast<std::size_t>(n) % 8);
            const auto command = static_cast<std::uint16_t>(inputs.Random());
            const auto address = static_cast<std::uint32_t>(inputs.Random());
            for (const bool withCheck : {true, false}) {
                const std::vector<std::uint8_t> expected =
                    ReferenceRequest(command, address, payload, length, withCheck);
                // A frame buffer full of a marker, so a byte written past the frame shows.
                std::vector<std::uint8_t> frame(FRAME_BUFFER_SIZE, 0xA5);
                const std::size_t size =
                    BuildRequest(frame.data(), command, address, payload, length, withCheck);
                ASSERT_EQ(size, expected.size()) << length << " bytes, check " << withCheck;
                ASSERT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.begin() + size), expected)
                    << length << " bytes, check " << withCheck;
                ASSERT_EQ(frame[size], 0xA5) << length << " bytes, check " << withCheck;
            }
            std::uint8_t x = 0;
            for (std::size_t i = 0; i < length; ++i)
                x ^= payload[i];
            ASSERT_EQ(XorBytes(payload, length), x) << length << " bytes";
        }
    }
}

} // namespace
