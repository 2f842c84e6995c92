// The open retry after a plug: which refusals are tried again, how often, for how long.
#include "station/rules/OpenRetry.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qx715 {
namespace {

using std::chrono::milliseconds;

std::error_code Errno(int value) {
    return {value, std::generic_category()};
}

TEST(OpenRetry, PausesGrowForPassingRefusalsWithinTheWindow) {
    const TOpenRetryRule rule; // 2 s window, 50 ms first, 400 ms longest
    const struct {
        std::error_code Error;
        int Attempt;
        int ElapsedMs;
        int PauseMs;
    } cases[] = {
        {Errno(EACCES), 1, 0, 50},     {Errno(EACCES), 2, 50, 100},
        {Errno(EACCES), 3, 150, 200},  {Errno(EACCES), 4, 350, 400},
        {Errno(EACCES), 9, 1200, 400}, // no longer than the longest pause
        {Errno(EBUSY), 1, 0, 50},      {Errno(ENOENT), 1, 0, 50},
        {Errno(EACCES), 5, 1600, 400}, // the try after it comes at the window's end
        {Errno(EACCES), 5, 1601, 0},   // it would come after the window
        {Errno(ENXIO), 1, 0, 0},       // no device behind the node: lasting
        {Errno(EIO), 1, 0, 0},         {Errno(ENOTDIR), 1, 0, 0},
        {std::error_code(), 1, 0, 0}, // opened: nothing to retry
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenRetryPause(rule, c.Error, c.Attempt, milliseconds(c.ElapsedMs)),
                  milliseconds(c.PauseMs))
            << c.Error.message() << ", try " << c.Attempt << " at " << c.ElapsedMs << " ms";
}

} // namespace
} // namespace qx715
