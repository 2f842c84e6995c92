// Program image checks.
#include "ProgramImage.h"

#include "CommTypes.h"
#include "Frame.h"

namespace qx715 {

TImageCheck CheckProgramImage(const std::uint8_t *bytes, std::uint64_t size) {
    if (size < BLOCK_SIZE)
        return TImageCheck::icTooShort;
    if (GetLe32(bytes + 4) != size)
        return TImageCheck::icBadLength;
    std::uint32_t sum = 0;
    // Only whole words count; a tail of 1 to 3 bytes belongs to none.
    for (std::uint64_t i = 0; i + 4 <= size; i += 4)
        sum += GetLe32(bytes + i);
    return sum == 0 ? TImageCheck::icOk : TImageCheck::icBadChecksum;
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

} // namespace qx715
