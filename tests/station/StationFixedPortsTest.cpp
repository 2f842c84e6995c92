// The station over a fixed list of ports whose adapters stay connected (the production window's
// fixture mode): each port is probed at the start and flashed; an instrument taken out leaves
// its port silent, and the next one put in is a new device with a job of its own.
#include "StationFixture.h"

#include "station/StationRunner.h"

#include <atomic>
#include <sstream>
#include <thread>

namespace qx715::test {
namespace {

using namespace std::chrono_literals;

// Counts the results as the station's thread reports them.
class TCountingView : public TStationView {
public:
    void Ended(const TStationSlot &slot) override {
        if (slot.State == TSlotState::ssDone)
            ++Done;
    }
    void Finish(const std::vector<const TStationSlot *> &slots, const TStationTally &,
                const std::string &) override {
        Slots = slots.size();
    }
    void Warn(std::ostream &, const TStationWarning &) override {}
    std::atomic<int> Done{0};
    std::atomic<std::size_t> Slots{0};
};

bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    return done();
}

// How the instrument in the first fixture is swapped for the next one.
enum class TSwap {
    swInstrument, // the adapter stays; the instrument taken out stops answering
    swAdapter,    // the adapter is pulled and put back at the same name half a second later
};

class FixedPorts : public Station, public testing::WithParamInterface<TSwap> {};

TEST_P(FixedPorts, ASwappedInstrumentIsANewOne) {
    auto first = Make("fixture-1");
    auto other = Make("fixture-2");
    std::unique_ptr<TPlug> next;
    TJobRequest request;
    request.Job = JOB_UPDATE_PROGRAM;
    request.Image = Image;
    TStationSetup setup;
    for (TPlug *plug : {first.get(), other.get()}) {
        PlugIn(*plug);
        TStationTarget &target = setup.Targets.emplace_back();
        target.Label = plug->Link.filename().string();
        target.Link.PortName = plug->Link.string();
    }
    setup.ProbeTargets = true;
    setup.IdleProbe = true;
    setup.IdleProbeGap = 300ms;
    setup.TraceFolder = Dir.Path().string();
    setup.BaudRate = 115200;
    TCountingView view;
    TEventQueue queue;
    std::ostringstream err;
    int status = -1;
    std::thread station([&] { status = RunStation(request, setup, view, queue, err); });
    const bool both = WaitFor([&] { return view.Done == 2; }, 20s);
    if (both && GetParam() == TSwap::swInstrument) {
        sim::TSimFault silent;
        silent.Kind = sim::TSimFaultKind::NoAnswer;
        silent.Count = -1;
        first->Dev.AddFault(silent); // taken out
        WaitFor([&] { return first->Dev.FaultHits().at(0) > 0; }, 5s);
        first->Dev.ClearFaults(); // the next one put in
        first->Dev.Reset();
    } else if (both) {
        // Back within the time a just-plugged port's refused open is tried again: an idle
        // probe that found no port must count as silence all the same.
        Pull(*first);
        std::this_thread::sleep_for(500ms);
        next = Make("fixture-1");
        PlugIn(*next);
    }
    TPlug &swapped = next ? *next : *first;
    const bool third = both && WaitFor([&] { return view.Done == 3; }, 20s);
    queue.Push(TStopAsked{});
    station.join();
    ASSERT_TRUE(both) << err.str();
    ASSERT_TRUE(third) << "the instrument put in was not taken for a new one\n" << err.str();
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(view.Slots, 3u);
    EXPECT_EQ(swapped.Dev.ProgramMemory(), Padded(Image));
    EXPECT_EQ(IspStarts(swapped.Dev), 1) << "the new one got its own job";
    EXPECT_EQ(other->Dev.ProgramMemory(), Padded(Image));
    EXPECT_EQ(IspStarts(other->Dev), 1) << "one left in answering is not flashed again";
}

INSTANTIATE_TEST_SUITE_P(Swaps, FixedPorts, testing::Values(TSwap::swInstrument, TSwap::swAdapter),
                         [](const auto &info) {
                             return info.param == TSwap::swInstrument ? "Instrument" : "Adapter";
                         });

} // namespace
} // namespace qx715::test
