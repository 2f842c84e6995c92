// Program image checks.
#include "link/protocol/ProgramImage.h"

#include "link/protocol/CommTypes.h"
#include "link/protocol/Frame.h"

#include <random>

namespace qx715 {

TImageCheck CheckProgramImage(const std::uint8_t *bytes, std::uint64_t size) {
    if (size < BLOCK_SIZE)
        return TImageCheck::icTooShort;
    // The size test above guarantees that bytes 4 to 7 exist. The comparison is made in 64 bits,
    // so a size beyond 32 bits can never match the field.
    if (GetLe32(bytes + 4) != size)
        return TImageCheck::icBadLength;
    // The sum wraps modulo 2^32, and a valid image brings it to exactly 0.
    std::uint32_t sum = 0;
    // Only whole words count; a tail of 1 to 3 bytes belongs to none.
    for (std::uint64_t i = 0; i + 4 <= size; i += 4)
        sum += GetLe32(bytes + i);
    return sum == 0 ? TImageCheck::icOk : TImageCheck::icBadChecksum;
}

TImageCheck CheckImageHead(const std::uint8_t *head, std::size_t headBytes, std::uint64_t size) {
    if (size < BLOCK_SIZE)
        return TImageCheck::icTooShort;
    // The order matters: headBytes is tested before the length field is read, so a head shorter
    // than 8 bytes is refused without reading past it.
    if (size > IMAGE_MAX_SIZE || headBytes < 8 || GetLe32(head + 4) != size)
        return TImageCheck::icBadLength;
    return TImageCheck::icOk;
}

const char *ImageCheckMessage(TImageCheck check) {
    switch (check) {
    case TImageCheck::icTooShort:
        return "程序文件数据错误";
    case TImageCheck::icBadLength:
        return "程序文件长度错误";
    case TImageCheck::icBadChecksum:
        return "程序文件校验和错误";
    case TImageCheck::icOk:
        break;
    }
    return "";
}

std::vector<std::uint8_t> MakeProgramImage(std::uint32_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 gen(seed);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(gen());
    // The length field must be in place before the summing below, because it is part of the sum.
    PutLe32(bytes.data() + 4, size);
    // The balancing word is zeroed first so that its random content does not count.
    PutLe32(bytes.data() + 8, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        sum += GetLe32(bytes.data() + i);
    // Storing the negated sum brings the total to 0: a sum of 5 stores 0xFFFFFFFB, and the two
    // wrap to 0.
    PutLe32(bytes.data() + 8, 0u - sum);
    return bytes;
}

} // namespace qx715
