// Which serial rates can carry the link at all: a block request and its answer must cross the
// line within one response wait, or every block times out however good the line is.
#pragma once

#include "link/protocol/CommTypes.h"

#include <cstdint>

namespace qx715 {

// The bytes of the longest exchange the jobs make: a 269-byte block request (12 header bytes,
// 256 payload bytes, the check byte) and its 12-byte answer.
constexpr std::int64_t LINK_EXCHANGE_BYTES = FRAME_HEADER_SIZE + BLOCK_SIZE + 1 + FRAME_HEADER_SIZE;
// A byte on the line is 10 bits: start, 8 data bits, stop.
constexpr std::int64_t LINK_BITS_PER_BYTE = 10;

// True when a block and its answer fit into one response wait at this rate (4,684 baud and up).
constexpr bool LinkRateWorks(std::int32_t rate) {
    return rate > 0 && static_cast<std::int64_t>(rate) * RESPONSE_TIMEOUT_MS >=
                           LINK_EXCHANGE_BYTES * LINK_BITS_PER_BYTE * 1000;
}

// The lowest standard rate that works, for messages.
constexpr std::int32_t LOWEST_STANDARD_WORKING_BAUD = 4800;

static_assert(!LinkRateWorks(4683) && LinkRateWorks(4684) && LinkRateWorks(4800));
static_assert(!LinkRateWorks(2400) && !LinkRateWorks(0) && !LinkRateWorks(-5));

} // namespace qx715
