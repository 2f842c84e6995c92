// The station's rate check.
#include "station/StationRate.h"

#include "link/protocol/DigitText.h"
#include "link/protocol/LinkRate.h"

namespace qx715 {

TRateCheck CheckStationRate(std::string_view text, bool serial) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    const auto digits =
        first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    const auto baud = ParseDigits(digits, 10, STATION_MAX_BAUD);
    if (!baud || *baud == 0)
        return {TRateVerdict::rvNotARate, 0};
    const auto rate = static_cast<std::int32_t>(*baud);
    if (serial && !LinkRateWorks(rate))
        return {TRateVerdict::rvTooSlow, rate};
    return {TRateVerdict::rvOk, rate};
}

} // namespace qx715
