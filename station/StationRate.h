// The rate a station's jobs move the link to, checked once for every front-end.
#pragma once

#include <cstdint>
#include <string_view>

namespace qx715 {

// The most a rate may be: above it no serial adapter goes.
constexpr std::uint64_t STATION_MAX_BAUD = 4'000'000;

enum class TRateVerdict : std::uint8_t {
    rvOk,
    rvNotARate, // not a whole number of baud from 1 to STATION_MAX_BAUD
    rvTooSlow,  // a block and its answer take longer than one answer wait at this rate
};

struct TRateCheck {
    TRateVerdict Verdict = TRateVerdict::rvNotARate;
    std::int32_t Rate = 0; // rvOk, rvTooSlow
};

// text: decimal digits as typed, spaces around them allowed. serial: the link is a serial one
// (UDP has no rate, so only a serial link holds it to the rule).
TRateCheck CheckStationRate(std::string_view text, bool serial);

} // namespace qx715
