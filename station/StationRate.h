// The rate a station's jobs move the link to, checked once for every front-end: a number of
// baud, and for a serial link the link's own check (fast enough, settable by the serial layer).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qx715 {

// The most a rate may be: above it no serial adapter goes.
constexpr std::uint64_t STATION_MAX_BAUD = 4'000'000;

enum class TStationRateVerdict : std::uint8_t {
    srOk,
    srNotARate,      // not a whole number of baud from 1 to STATION_MAX_BAUD
    srTooSlow,       // a block and its answer take longer than one answer wait at this rate
    srPortCannotSet, // the serial layer has no such rate (WorkingRates: those it has)
};

struct TStationRateCheck {
    TStationRateVerdict Verdict = TStationRateVerdict::srNotARate;
    std::int32_t Rate = 0;                  // all but srNotARate
    std::vector<std::int32_t> WorkingRates; // srPortCannotSet: the usual rates that pass here
};

// text: decimal digits as typed, spaces around them allowed. serial: the link is a serial one
// (UDP has no rate, so only a serial link holds it to the serial checks).
TStationRateCheck CheckStationRate(std::string_view text, bool serial);

} // namespace qx715
