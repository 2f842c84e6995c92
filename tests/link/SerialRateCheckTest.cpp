// The serial rate check before a job: the link's rule and what this platform's serial layer
// can set, with the rates a refusal names.
#include "link/transport/SerialRateCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qx715 {
namespace {

bool Has(const std::vector<std::int32_t> &rates, std::int32_t rate) {
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

TEST(SerialRateCheck, BadRatesOfThisPlatform) {
    struct TCase {
        std::int32_t Rate;
        TRateVerdict Verdict;
    } cases[] = {
        {4800, TRateVerdict::rvWorks},
        {9600, TRateVerdict::rvWorks},
        {115200, TRateVerdict::rvWorks},
        {4683, TRateVerdict::rvTooSlow}, // too slow wins over whatever the port can do
        {2400, TRateVerdict::rvTooSlow},
        {0, TRateVerdict::rvTooSlow},
        {-9600, TRateVerdict::rvTooSlow},
#ifdef _WIN32
        // The driver decides once the port is open.
        {12345, TRateVerdict::rvWorks},
        {100000, TRateVerdict::rvWorks},
#else
        // termios has a fixed list of speeds.
        {12345, TRateVerdict::rvPortCannotSet},
        {100000, TRateVerdict::rvPortCannotSet},
        {115201, TRateVerdict::rvPortCannotSet},
#endif
    };
    for (const TCase &c : cases) {
        const TSerialRateCheck check = CheckSerialRate(c.Rate);
        EXPECT_EQ(check.Verdict, c.Verdict) << c.Rate;
#ifdef _WIN32
        EXPECT_EQ(check.OpenedPortDecides, c.Rate > 0) << c.Rate;
#else
        EXPECT_FALSE(check.OpenedPortDecides) << c.Rate;
#endif
    }
}

TEST(SerialRateCheck, NamesTheUsualRatesThatWorkLowestFirst) {
    const std::vector<std::int32_t> rates = CheckSerialRate(12345).WorkingRates;
    for (const std::int32_t rate : {4800, 9600, 19200, 38400, 57600, 115200, 230400})
        EXPECT_TRUE(Has(rates, rate)) << rate;
    for (const std::int32_t rate : {1200, 2400, 12345})
        EXPECT_FALSE(Has(rates, rate)) << rate;
    EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end()));
    for (const std::int32_t rate : rates)
        EXPECT_EQ(CheckSerialRate(rate).Verdict, TRateVerdict::rvWorks) << rate;
}

} // namespace
} // namespace qx715
