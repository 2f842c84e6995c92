// `qx715 ports --probe` and `--port auto` against simulated instruments on an injected port list.
#include "CliTestUtil.h"
#include "TempDir.h"
#include "cli/commands/ImageTools.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace qx715::test {
namespace {

// Runs the ports and update commands in process against simulated instruments behind
// pseudo-terminals, with the list of ports supplied by each test. The fixture's Add makes a
// device, gives it a fault if asked, and returns the path of its terminal. One test reads the
// probe's row for each kind of port; the other offers update no instrument, then one, then two.
// Devices pile up within a test, so indexes into Devs and Ptys follow the order of the Add calls.
constexpr const char *NO_PORT = "/dev/qx715-no-such-port";

// Simulated ports: instruments, a silent device and one that answers without the tag.
class AutoPort : public ::testing::Test {
protected:
    // Declared before Ptys so that it is destroyed after them, as each terminal works on its
    // device. Holding pointers keeps a device in place when a later Add grows the vector.
    std::vector<std::unique_ptr<sim::TSimDevice>> Devs;
    std::vector<std::unique_ptr<sim::TPtySim>> Ptys;
    TTempDir Dir;

    // The default of -1 means a healthy instrument; a value of 0 or more is cast back to the
    // simulator's fault kind.
    std::string Add(int faultKind = -1) {
        Devs.push_back(std::make_unique<sim::TSimDevice>());
        if (faultKind >= 0) {
            sim::TSimFault fault;
            fault.Kind = static_cast<sim::TSimFaultKind>(faultKind);
            fault.Count = -1;
            Devs.back()->AddFault(fault);
        }
        Ptys.push_back(std::make_unique<sim::TPtySim>(*Devs.back()));
        return Ptys.back()->Path();
    }
};

TEST_F(AutoPort, ProbeMarksTheInstruments) {
    const std::string good = Add();
    const std::string silent = Add(static_cast<int>(sim::TSimFaultKind::NoAnswer));
    const std::string other = Add(static_cast<int>(sim::TSimFaultKind::WrongTag));
    const std::vector<std::string> ports{good, silent, other, NO_PORT};
    const auto list = [&] { return ports; };

    const TCliRun plain = RunInProcess({"ports"}, list);
    // Without --probe the list is printed as given, even the port that does not exist.
    EXPECT_EQ(plain.Out, good + "\n" + silent + "\n" + other + "\n" + NO_PORT + "\n");

    const TCliRun probed = RunInProcess({"ports", "--probe"}, list);
    EXPECT_EQ(probed.Exit, 0);
    EXPECT_NE(probed.Out.find(good + "  "), std::string::npos);
    std::istringstream lines(probed.Out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    // Stops the test on a wrong count, because the rows are indexed below in the order of ports.
    ASSERT_EQ(rows.size(), 4u) << probed.Out;
    EXPECT_NE(rows[0].find("instrument"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("no answer"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("answered, not the instrument"), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find("cannot open"), std::string::npos) << rows[3];
    // The probe leaves the instrument as it was: no programming mode, no rate change.
    EXPECT_EQ(Devs[0]->IspMode(), sim::SIM_ISP_NONE);
    EXPECT_EQ(Devs[0]->Baud(), 9600);
}

TEST_F(AutoPort, PicksTheOneInstrumentOrSaysWhatItFound) {
    const std::vector<std::uint8_t> image = MakeProgramImage(2048, 3);
    WriteBytes(Dir / "image.bin", image);
    // The same command serves the three runs below; what changes is the list of ports each one is
    // given.
    const std::vector<std::string> update{"update", Dir / "image.bin", "--port",
                                          "auto",   "--trace",         Dir / "debug.log"};
    {
        const std::string silent = Add(static_cast<int>(sim::TSimFaultKind::NoAnswer));
        const TCliRun none = RunInProcess(update, [&] {
            return std::vector<std::string>{silent, NO_PORT};
        });
        // With no instrument to pick, the run ends with status 2 and gives a reason for each port
        // it tried.
        EXPECT_EQ(none.Exit, 2);
        EXPECT_NE(none.Err.find("no instrument found"), std::string::npos) << none.Err;
        EXPECT_NE(none.Err.find(silent + ": no answer"), std::string::npos) << none.Err;
        EXPECT_NE(none.Err.find(std::string(NO_PORT) + ": cannot open"), std::string::npos)
            << none.Err;
    }
    const std::string first = Add();
    {
        const TCliRun one = RunInProcess(update, [&] {
            // Ptys[0] is the silent device of the block above, still alive in the fixture; a port
            // without an answer must not keep the single instrument from being picked.
            return std::vector<std::string>{Ptys[0]->Path(), first};
        });
        // Stops here on failure, since the checks below make sense only after a completed update.
        ASSERT_EQ(one.Exit, 0) << one.Err;
        EXPECT_NE(one.Out.find("the instrument is on " + first), std::string::npos) << one.Out;
        // Devs[1] is the device behind first, the second one added.
        EXPECT_EQ(Devs[1]->ProgramMemory(), image); // 2048 bytes: whole blocks, no fill
    }
    // With two healthy instruments, auto must refuse to choose and name both ports.
    const std::string second = Add();
    {
        const TCliRun two = RunInProcess(update, [&] {
            return std::vector<std::string>{first, second};
        });
        EXPECT_EQ(two.Exit, 2);
        EXPECT_NE(two.Err.find("2 instruments found"), std::string::npos) << two.Err;
        EXPECT_NE(two.Err.find(first + ": instrument"), std::string::npos) << two.Err;
        EXPECT_NE(two.Err.find(second + ": instrument"), std::string::npos) << two.Err;
    }
    // Refused with status 2 although first is a working instrument: auto and a named port exclude
    // each other.
    const TCliRun mixed =
        RunInProcess({"update", Dir / "image.bin", "--port", "auto", "--port", first});
    EXPECT_EQ(mixed.Exit, 2);
    EXPECT_NE(mixed.Err.find("cannot be combined"), std::string::npos) << mixed.Err;
}

} // namespace
} // namespace qx715::test
