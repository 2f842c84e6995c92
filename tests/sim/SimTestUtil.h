// Helpers the simulated instrument's tests share: requests as the tool frames them.
#pragma once

#include "link/protocol/Frame.h"
#include "sim/SimDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx715::sim::test {

inline std::vector<std::uint8_t> Request(std::uint16_t command, std::uint32_t address,
                                         const std::vector<std::uint8_t> &payload = {},
                                         bool serial = true) {
    std::vector<std::uint8_t> frame(FRAME_BUFFER_SIZE);
    frame.resize(
        BuildRequest(frame.data(), command, address, payload.data(), payload.size(), serial));
    return frame;
}

inline std::vector<std::uint8_t> Probe(bool serial = true) {
    return Request(CMD_TEST_DEVICE, 0, {DEVICE_PROBE, DEVICE_PROBE + sizeof DEVICE_PROBE}, serial);
}

inline std::vector<std::uint8_t> Bytes(const std::string &text) {
    return {text.begin(), text.end()};
}

inline std::vector<TSimAnswer> Feed(TSimDevice &device, const std::vector<std::uint8_t> &bytes) {
    return device.FeedSerial(bytes.data(), bytes.size());
}

// Runs the tool's own acceptance test on what the device sent.
inline bool ToolAccepts(const std::vector<std::uint8_t> &bytes, TRxState &rx) {
    return GatherChunk(rx, bytes.data(), bytes.size());
}

} // namespace qx715::sim::test
