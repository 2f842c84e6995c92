// The device test's answer in words.
#include "station/DeviceAnswer.h"

#include "link/protocol/CommTypes.h"
#include "station/text/DisplayText.h"
#include "station/text/HexText.h"

#include <algorithm>
#include <iterator>

namespace qx715 {

std::string DeviceAnswerText(const std::vector<std::uint8_t> &answer) {
    if (answer.empty())
        return "it answered the device test with an empty payload";
    // A whole 4 KiB answer would bury the line; the start tells what the device is.
    constexpr std::size_t SHOWN = 16;
    const std::size_t shown = std::min(answer.size(), SHOWN);
    std::string hex;
    for (std::size_t i = 0; i < shown; ++i) {
        // Appended piece by piece: MinGW's GCC 12 takes a prefix concatenated onto a temporary
        // for an overlapping copy (-Werror=restrict).
        if (i)
            hex += ' ';
        hex += HexText(&answer[i], 1);
    }
    const std::string more = answer.size() > shown ? " ..." : "";
    return "it answered the device test with \"" +
           Printable(
               std::string(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(shown))) +
           more + "\" (" + hex + more + ")";
}

} // namespace qx715
