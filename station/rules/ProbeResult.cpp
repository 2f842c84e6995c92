// The device test's answer with or without the instrument's tag.
#include "station/rules/ProbeResult.h"

#include "link/protocol/CommTypes.h"

#include <algorithm>
#include <iterator>

namespace qx715 {

std::vector<std::uint8_t> DeviceIdentity(const std::vector<std::uint8_t> &answer) {
    const std::size_t tag = sizeof DEVICE_TAG;
    if (answer.size() >= tag &&
        std::equal(std::begin(DEVICE_TAG), std::end(DEVICE_TAG), answer.begin(),
                   [](auto a, auto b) { return static_cast<std::uint8_t>(a) == b; }))
        return {answer.begin() + static_cast<std::ptrdiff_t>(tag), answer.end()};
    return answer;
}

} // namespace qx715
