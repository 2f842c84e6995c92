// A station with nothing to do still ticks a view that redraws on its own, so that the figures
// that move with time alone (jobs per hour) move on screen; a view that does not redraw on its
// own lets the station sleep.
#include "TempDir.h"
#include "station/StationRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

namespace qx715::test {
namespace {

using namespace std::chrono_literals;

class TTickCountingView : public TStationView {
public:
    explicit TTickCountingView(bool ticks) : FTicks(ticks) {}
    bool Ticks() const override { return FTicks; }
    void Tick(const std::vector<const TStationSlot *> &, const TStationTally &) override { ++Seen; }
    void Warn(std::ostream &, const TStationWarning &) override {}
    void Finish(const std::vector<const TStationSlot *> &, const TStationTally &,
                const std::string &) override {}
    std::atomic<int> Seen{0};

private:
    bool FTicks;
};

TEST(StationIdleTick, AViewThatRedrawsIsTickedEverySecondWhileNothingRuns) {
    for (const bool ticks : {true, false}) {
        TTempDir dir;
        TJobRequest request;
        request.Job = JOB_UPDATE_PROGRAM;
        request.Image.assign(1024, 0xFF);
        TStationSetup setup;
        setup.Folder = dir.Path().string(); // watched, and empty
        setup.TraceFolder = dir.Path().string();
        setup.BaudRate = 115200;
        TTickCountingView view(ticks);
        TEventQueue queue;
        std::ostringstream err;
        std::thread station([&] { RunStation(request, setup, view, queue, err); });
        // The first tick comes at once; two more within a few seconds even on a loaded machine.
        const auto until = std::chrono::steady_clock::now() + (ticks ? 10s : 3500ms);
        while (view.Seen < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        queue.Push(TStopAsked{});
        station.join();
        if (ticks)
            EXPECT_GE(view.Seen, 3) << err.str();
        else
            EXPECT_LE(view.Seen, 2) << "a view that does not redraw woke the station";
    }
}

} // namespace
} // namespace qx715::test
