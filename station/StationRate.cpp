// The station's rate check.
#include "station/StationRate.h"

#include "link/protocol/DigitText.h"
#include "link/transport/SerialRateCheck.h"

namespace qx715 {

TStationRateCheck CheckStationRate(std::string_view text, bool serial) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    const auto digits =
        first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    const auto baud = ParseDigits(digits, 10, STATION_MAX_BAUD);
    if (!baud || *baud == 0)
        return {TStationRateVerdict::srNotARate, 0, {}};
    const auto rate = static_cast<std::int32_t>(*baud);
    if (!serial)
        return {TStationRateVerdict::srOk, rate, {}};
    TSerialRateCheck check = CheckSerialRate(rate);
    switch (check.Verdict) {
    case TRateVerdict::rvWorks:
        return {TStationRateVerdict::srOk, rate, {}};
    case TRateVerdict::rvTooSlow:
        return {TStationRateVerdict::srTooSlow, rate, {}};
    case TRateVerdict::rvPortCannotSet:
        break;
    }
    return {TStationRateVerdict::srPortCannotSet, rate, std::move(check.WorkingRates)};
}

} // namespace qx715
