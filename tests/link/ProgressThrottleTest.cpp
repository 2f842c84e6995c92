// Which progress reports are posted, over sequences of reports at given milliseconds.
#include "link/engine/ProgressThrottle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qx715;

namespace {

TEST(ProgressThrottle, PostsAtMostOneEvery71MsAndAlwaysTheLast) {
    struct TReport {
        std::int64_t Ms;
        std::int32_t Done, Total;
        bool Posted;
    };
    struct TCase {
        const char *Name;
        std::vector<TReport> Reports;
    };
    const TCase cases[] = {
        {"the first report", {{5000, 1, 10, true}}},
        {"70 ms later", {{5000, 1, 10, true}, {5070, 2, 10, false}}},
        {"71 ms later", {{5000, 1, 10, true}, {5071, 2, 10, true}}},
        {"the last one at once", {{5000, 1, 10, true}, {5001, 10, 10, true}}},
        {"more than the total at once", {{5000, 1, 10, true}, {5000, 11, 10, true}}},
        {"a report held back does not restart the wait",
         {{5000, 1, 10, true}, {5050, 2, 10, false}, {5071, 3, 10, true}}},
        {"a report posted does", {{5000, 1, 10, true}, {5071, 2, 10, true}, {5100, 3, 10, false}}},
        {"a clock that steps back 70 ms", {{5000, 1, 10, true}, {4930, 2, 10, false}}},
        {"a clock that steps back 71 ms", {{5000, 1, 10, true}, {4929, 2, 10, true}}},
        {"an empty transfer", {{5000, 1, 10, true}, {5000, 0, 0, true}}},
    };
    for (const TCase &c : cases) {
        TProgressThrottle throttle;
        for (std::size_t i = 0; i < c.Reports.size(); ++i) {
            const TReport &r = c.Reports[i];
            EXPECT_EQ(throttle.Due(r.Ms, r.Done, r.Total), r.Posted) << c.Name << ", report " << i;
        }
    }
}

} // namespace
