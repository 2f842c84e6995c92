// The checks a program image must pass before it is sent: size, length field, word sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx715 {

enum class TImageCheck {
    icOk,
    icTooShort,    // fewer than 256 bytes
    icBadLength,   // the length field at offset 4 differs from the size
    icBadChecksum, // the 32-bit sum of the little-endian words is not 0
};

// Runs the checks in order; the first that fails decides.
TImageCheck CheckProgramImage(const std::uint8_t *bytes, std::uint64_t size);

// The most bytes a job sends: the engine counts progress in 32-bit signed numbers.
constexpr std::uint64_t IMAGE_MAX_SIZE = 0x7FFFFFFF;
// The checks that the file's size and its first headBytes bytes settle, so that a file whose
// length field (or size) is wrong is refused before the rest is read: icTooShort, icBadLength
// (also for a file larger than IMAGE_MAX_SIZE), or icOk when only the word sum is left.
TImageCheck CheckImageHead(const std::uint8_t *head, std::size_t headBytes, std::uint64_t size);

// The operator's text for a failed check, UTF-8 ("程序文件数据错误" ...); empty for icOk.
const char *ImageCheckMessage(TImageCheck check);

// A valid image of size bytes (at least 12) with pseudo-random content from seed: the length
// field holds the size and the word at offset 8 balances the sum. For samples and tests.
std::vector<std::uint8_t> MakeProgramImage(std::uint32_t size, std::uint32_t seed);

} // namespace qx715
