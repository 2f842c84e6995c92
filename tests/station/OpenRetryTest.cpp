// The open retry after a plug: which refusals are tried again, how often, for how long.
#include "link/transport/OpenRetry.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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

// The loop on a made-up clock: each pause moves it on.
struct TFakeOpen {
    explicit TFakeOpen(std::vector<std::error_code> answers) : Answers(std::move(answers)) {}

    std::vector<std::error_code> Answers; // one per try; the last repeats
    int Tries = 0;
    milliseconds Now{0};
    std::vector<milliseconds> Pauses;
    bool CancelAtPause = false;

    TOpenRetryResult Run(const TOpenRetryRule &rule = {}) {
        return OpenWithRetry(
            [this] {
                const std::size_t at = std::min<std::size_t>(Tries++, Answers.size() - 1);
                return Answers[at];
            },
            rule, [this] { return Now; },
            [this](milliseconds pause) {
                Pauses.push_back(pause);
                Now += pause;
                return !CancelAtPause;
            });
    }
};

TEST(OpenRetry, TriesUntilTheOpenSucceeds) {
    TFakeOpen open(std::vector<std::error_code>{Errno(EACCES), Errno(EBUSY), std::error_code()});
    const TOpenRetryResult result = open.Run();
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.Attempts, 3);
    EXPECT_EQ(open.Pauses, (std::vector<milliseconds>{milliseconds(50), milliseconds(100)}));
}

TEST(OpenRetry, GivesUpWithTheLastRefusalWhenTheWindowIsOver) {
    TFakeOpen open(std::vector<std::error_code>{Errno(EACCES)});
    const TOpenRetryResult result = open.Run();
    EXPECT_EQ(result.Error, Errno(EACCES));
    // 50 + 100 + 200 + 400 * 4 = 1950 ms; one more 400 ms would pass 2 s.
    EXPECT_EQ(result.Attempts, 8);
    EXPECT_EQ(open.Now, milliseconds(1950));
}

TEST(OpenRetry, StopsAtALastingErrorOrACancel) {
    TFakeOpen lasting(std::vector<std::error_code>{Errno(EIO)});
    EXPECT_EQ(lasting.Run().Attempts, 1);
    EXPECT_TRUE(lasting.Pauses.empty());

    TFakeOpen cancelled(std::vector<std::error_code>{Errno(EACCES)});
    cancelled.CancelAtPause = true;
    const TOpenRetryResult result = cancelled.Run();
    EXPECT_EQ(result.Attempts, 1);
    EXPECT_EQ(result.Error, Errno(EACCES));
    EXPECT_EQ(cancelled.Pauses.size(), 1u);
}

#ifndef _WIN32
// A link that points at a node made a moment later: the first opens find nothing.
TEST(OpenRetry, OpensALinkWhoseTargetComesAMomentLater) {
    test::TTempDir dir;
    const std::filesystem::path target = dir.Path() / "ttyFAKE0";
    const std::filesystem::path link = dir.Path() / "usb-Maker_Model_1234-if00-port0";
    std::filesystem::create_symlink(target, link);
    std::thread maker([&] {
        std::this_thread::sleep_for(milliseconds(150));
        std::ofstream(target.string()) << "x";
    });
    const auto start = std::chrono::steady_clock::now();
    int fd = -1;
    const TOpenRetryResult result = OpenWithRetry(
        [&] {
            fd = ::open(link.c_str(), O_RDWR | O_CLOEXEC);
            return fd < 0 ? Errno(errno) : std::error_code();
        },
        TOpenRetryRule{},
        [&] {
            return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() -
                                                            start);
        },
        [](milliseconds pause) {
            std::this_thread::sleep_for(pause);
            return true;
        });
    maker.join();
    EXPECT_FALSE(result.Error) << result.Error.message();
    EXPECT_GT(result.Attempts, 1);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
}
#endif

} // namespace
} // namespace qx715
