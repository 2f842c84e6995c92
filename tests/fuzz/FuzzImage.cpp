// Fuzzes the program image checks against a reference that reads the image in 256-byte pieces,
// as the update command reads its stream.
//
// Input: a flags byte, then the image. Flag bit 0 writes the image's size into its length
// field, bit 1 then balances the word sum through the word at offset 0, so that inputs reach
// every check and not only the first.
#include "FuzzInput.h"
#include "link/protocol/ProgramImage.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace qx715;
using namespace qx715::fuzz;

namespace {

using TBytes = std::vector<std::uint8_t>;

std::uint32_t Word(const TBytes &bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void PutWord(TBytes &bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Sum of the complete 4-byte groups of each piece of at most 256 bytes read from the start;
// a tail of 1 to 3 bytes is read but added to nothing.
std::uint32_t PieceSum(const TBytes &image) {
    std::uint32_t sum = 0;
    for (std::size_t position = 0; position < image.size();) {
        const std::size_t piece = std::min<std::size_t>(256, image.size() - position);
        for (std::size_t group = 0; group + 4 <= piece; group += 4)
            sum += Word(image, position + group);
        position += piece;
    }
    return sum;
}

TImageCheck Reference(const TBytes &image) {
    if (image.size() < 256)
        return TImageCheck::icTooShort;
    if (Word(image, 4) != image.size())
        return TImageCheck::icBadLength;
    return PieceSum(image) == 0 ? TImageCheck::icOk : TImageCheck::icBadChecksum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    TFuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    TBytes image = in.Take(in.Left());
    if ((flags & 1) && image.size() >= 8)
        PutWord(image, 4, static_cast<std::uint32_t>(image.size()));
    if ((flags & 2) && image.size() >= 8)
        PutWord(image, 0, Word(image, 0) - PieceSum(image));

    const TImageCheck got = CheckProgramImage(image.data(), image.size());
    const TImageCheck want = Reference(image);
    Expect(got == want, "image verdict",
           std::to_string(static_cast<int>(got)) + " instead of " +
               std::to_string(static_cast<int>(want)) + " for " + std::to_string(image.size()) +
               " bytes");
    Expect((*ImageCheckMessage(got) == '\0') == (got == TImageCheck::icOk),
           "message for the verdict");
    return 0;
}
