// The station's plan from the operator's choice, as both front-ends get it: every problem that
// keeps a station from starting, as its typed kind, and what a good plan holds.
#include "station/StationPlan.h"
#include "TempDir.h"
#include "link/protocol/CommTypes.h"
#include "link/protocol/ProgramImage.h"
#include "station/StationRate.h"
#include "station/platform/Sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace qx715 {
namespace {

namespace fs = std::filesystem;

// The checks an order goes through before a station may start are run here against real files in a
// temporary folder. A rig supplies a valid image and an order that passes; the table of problems
// spoils one thing at a time in a fresh rig, so the kind reported can be put down to that one
// thing. Two further tests look at what a hash mismatch reports and at what a successful plan
// hands on, and the rate check is tested by itself without files. Files have to be on disk before
// PlanStation is called, since it reads them then.
void Write(const fs::path &path, const std::vector<std::uint8_t> &bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // plan made next sees all the bytes. Binary mode keeps a byte of value 10 from being widened
    // on Windows, which would change both size and hash; opening also empties an existing file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Uses the station's own hash function, so the tests show that the plan hashes the right bytes,
// not that the function itself is correct.
std::string Hex(const std::vector<std::uint8_t> &bytes) {
    return Sha256Hex(bytes.data(), bytes.size());
}

TEST(StationRate, OneCheckForEveryFrontEnd) {
    // The rows sit on the edges: 4000000 is accepted and 4000001 is no rate. A rate that is too
    // slow still comes back as its number, while text that is no rate comes back as 0. Spaces
    // around the number are allowed, spaces inside it are not.
    const struct {
        const char *Text;
        bool Serial;
        TStationRateVerdict Verdict;
        std::int32_t Rate;
    } cases[] = {
        {"115200", true, TStationRateVerdict::srOk, 115200},
        {" 57600 ", true, TStationRateVerdict::srOk, 57600},
        {"4800", true, TStationRateVerdict::srOk, 4800},
        {"4683", true, TStationRateVerdict::srTooSlow, 4683},
        {"4683", false, TStationRateVerdict::srOk, 4683}, // UDP has no rate
        {"2400", true, TStationRateVerdict::srTooSlow, 2400},
        {"4000000", true, TStationRateVerdict::srOk, 4000000},
        {"4000001", true, TStationRateVerdict::srNotARate, 0},
        {"0", true, TStationRateVerdict::srNotARate, 0},
        {"-5", true, TStationRateVerdict::srNotARate, 0},
        {"abc", true, TStationRateVerdict::srNotARate, 0},
        {"", true, TStationRateVerdict::srNotARate, 0},
        {"1 2", true, TStationRateVerdict::srNotARate, 0},
    };
    for (const auto &c : cases) {
        const TStationRateCheck check = CheckStationRate(c.Text, c.Serial);
        EXPECT_EQ(check.Verdict, c.Verdict) << "'" << c.Text << "'";
        EXPECT_EQ(check.Rate, c.Rate) << "'" << c.Text << "'";
    }
    // The link's own check decides what a serial port can be set to; a network link has none.
    const TStationRateCheck odd = CheckStationRate("4684", true);
    // 4684 is one above the fastest rate refused as too slow. Whether a port can be set to it
    // depends on the platform, so either verdict passes, but a refusal has to offer rates that
    // work.
    if (odd.Verdict == TStationRateVerdict::srPortCannotSet)
        EXPECT_FALSE(odd.WorkingRates.empty());
    else
        EXPECT_EQ(odd.Verdict, TStationRateVerdict::srOk);
    EXPECT_EQ(CheckStationRate("4684", false).Verdict, TStationRateVerdict::srOk);
}

// Dir and Image are set up before the constructor's body runs, so the folder exists and the bytes
// are ready when fw.bin is written. Image stays in step with the file only until a case rewrites
// it.
struct TPlanRig {
    test::TTempDir Dir;
    std::vector<std::uint8_t> Image = MakeProgramImage(2048, 7);
    TPlanRig() {
        Write(Dir.Path() / "fw.bin", Image);
        fs::create_directories(Dir.Path() / "by-id");
    }
    std::string At(const char *name) const { return (Dir.Path() / name).string(); }
    // The trace folder and the log it names do not exist yet; a successful plan has to cope with
    // that. No approved hash is set, so none is compared, and watching is left at its default.
    TStationOrder Good() const {
        TStationOrder order;
        order.Job = JOB_UPDATE_PROGRAM;
        order.File = At("fw.bin");
        order.BaudText = "115200";
        order.WatchFolder = At("by-id");
        order.Log = At("station.csv");
        order.TraceFolder = At("traces");
        return order;
    }
};

TEST(StationPlan, EveryProblemIsRefusedAsItsKindBeforeAnythingStarts) {
    using K = TSetupProblemKind;
    const struct {
        const char *Name;
        // Gets the rig as well as the order, because some problems lie in the files on disk and
        // not in what the operator chose.
        std::function<void(TPlanRig &, TStationOrder &)> Spoil;
        TSetupProblemKind Kind;
    } cases[] = {
        {"no file", [](TPlanRig &, TStationOrder &o) { o.File.clear(); }, K::spNoFile},
        {"missing file", [](TPlanRig &r, TStationOrder &o) { o.File = r.At("none.bin"); },
         K::spFileMissing},
        {"file is a folder", [](TPlanRig &r, TStationOrder &o) { o.File = r.At("by-id"); },
         K::spFileIsFolder},
        {"short image",
         [](TPlanRig &r, TStationOrder &) {
             Write(r.Dir.Path() / "fw.bin", {1, 2, 3});
         },
         K::spImageRefused},
        {"bad word sum",
         [](TPlanRig &r, TStationOrder &) {
             // Flipping one bit changes the byte by exactly 1 and leaves the length alone, so the
             // size cannot give the damage away and the sum has to.
             r.Image[300] ^= 1;
             Write(r.Dir.Path() / "fw.bin", r.Image);
         },
         K::spImageRefused},
        {"empty data",
         [](TPlanRig &r, TStationOrder &o) {
             // The file exists but has no bytes, and the job is one other than the program update,
             // whose image checks are covered by the two cases above.
             Write(r.Dir.Path() / "lines.bin", {});
             o.Job = JOB_DOWNLOAD_FILES;
             o.File = r.At("lines.bin");
         },
         K::spFileEmpty},
        {"approved hash no hash", [](TPlanRig &, TStationOrder &o) { o.ApprovedSha256 = "12ab"; },
         K::spHashMalformed},
        {"another file than the approved one",
         [](TPlanRig &, TStationOrder &o) { o.ApprovedSha256 = std::string(64, 'a'); },
         K::spHashMismatch},
        {"rate no number", [](TPlanRig &, TStationOrder &o) { o.BaudText = "fast"; },
         K::spRateUnusable},
        {"rate too slow", [](TPlanRig &, TStationOrder &o) { o.BaudText = "2400"; },
         K::spRateTooSlow},
        {"fixed ports, none", [](TPlanRig &, TStationOrder &o) { o.Watch = false; }, K::spNoPorts},
        {"ports beside a watched folder",
         [](TPlanRig &, TStationOrder &o) { o.Targets.emplace_back().Label = "/dev/ttyUSB0"; },
         K::spPortsAndWatch},
        {"watched folder is a file",
         [](TPlanRig &r, TStationOrder &o) { o.WatchFolder = r.At("fw.bin"); },
         K::spWatchNotFolder},
        {"log of no format", [](TPlanRig &r, TStationOrder &o) { o.Log = r.At("log.txt"); },
         K::spLogFormat},
        {"log is a folder",
         [](TPlanRig &r, TStationOrder &o) {
             // The folder's name ends in .csv so that the format is accepted and the refusal comes
             // from its being a folder.
             fs::create_directories(r.Dir.Path() / "d.csv");
             o.Log = r.At("d.csv");
         },
         K::spLogNotFile},
        {"log of another version",
         [](TPlanRig &r, TStationOrder &o) {
             std::ofstream(r.Dir.Path() / "old.csv") << "time,station\r\n";
             o.Log = r.At("old.csv");
         },
         K::spLogHeader},
        {"log under a file", [](TPlanRig &r, TStationOrder &o) { o.Log = r.At("fw.bin/s.csv"); },
         K::spLogUnwritable},
        {"trace folder is a file",
         [](TPlanRig &r, TStationOrder &o) { o.TraceFolder = r.At("fw.bin"); },
         K::spTraceNotFolder},
        {"trace folder under a file",
         [](TPlanRig &r, TStationOrder &o) { o.TraceFolder = r.At("fw.bin/traces"); },
         K::spTraceUnusable},
    };
    for (const auto &c : cases) {
        // New for each case, so a file or folder that one case leaves behind cannot decide the
        // next.
        TPlanRig rig;
        TStationOrder order = rig.Good();
        c.Spoil(rig, order);
        TStationPlan plan;
        const auto problem = PlanStation(order, plan);
        // The lines below read the problem, so a missing one has to stop here; that ends the whole
        // loop, and later cases are not tried.
        ASSERT_TRUE(problem) << c.Name;
        EXPECT_EQ(problem->Kind, c.Kind) << c.Name << ": " << problem->Detail;
        EXPECT_FALSE(problem->Detail.empty()) << c.Name;
        // The log is opened last: a station refused for anything else leaves no file behind.
        if (problem->Subject != order.Log) {
            EXPECT_FALSE(fs::exists(rig.Dir.Path() / "station.csv")) << c.Name;
        }
    }
}

TEST(StationPlan, AFileThatIsNotTheApprovedOneNamesBothHashes) {
    TPlanRig rig;
    TStationOrder order = rig.Good();
    // The hash of other bytes is still well formed, so the order gets past the check of its form
    // and fails on the comparison.
    const std::string approved = Hex({1, 2, 3});
    order.ApprovedSha256 = approved;
    TStationPlan plan;
    const auto problem = PlanStation(order, plan);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->Expected, approved);
    EXPECT_EQ(problem->Actual, Hex(rig.Image));
    EXPECT_EQ(problem->Subject, order.File);
}

TEST(StationPlan, AGoodChoiceFillsTheSetupAndTheJob) {
    TPlanRig rig;
    TStationOrder order = rig.Good();
    std::string upper = Hex(rig.Image);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    order.ApprovedSha256 = upper; // either case is the same hash
    order.Station = "Line 2";
    TStationPlan plan;
    const auto problem = PlanStation(order, plan);
    // The message is built only when the check fails, and then there is a problem to read.
    ASSERT_FALSE(problem) << problem->Detail;
    const TStationSetup &setup = plan.Setup;
    // The order gave the hash in capitals; the setup keeps it in the form Sha256Hex writes, so the
    // two hashes can be compared as plain text.
    EXPECT_EQ(setup.ApprovedSha256, Hex(rig.Image));
    EXPECT_EQ(setup.FileSha256, Hex(rig.Image));
    EXPECT_EQ(setup.FileSize, rig.Image.size());
    EXPECT_EQ(setup.BaudRate, 115200);
    EXPECT_EQ(setup.JobName, "update");
    EXPECT_EQ(setup.Station, "Line 2");
    EXPECT_EQ(setup.Folder, order.WatchFolder);
    EXPECT_TRUE(setup.Log.has_value());
    // The rig never makes this folder, so finding it shows that planning did.
    EXPECT_TRUE(fs::is_directory(rig.Dir.Path() / "traces"));
    EXPECT_EQ(plan.Request.Job, JOB_UPDATE_PROGRAM);
    // The request carries the bytes themselves, and they match what the rig wrote.
    EXPECT_EQ(plan.Request.Image.Bytes(), rig.Image);

    // No hash named: none checked, none kept.
    order.ApprovedSha256.clear();
    // A second plan object, made while the first still exists and with the same log and trace
    // folder.
    TStationPlan unchecked;
    ASSERT_FALSE(PlanStation(order, unchecked));
    EXPECT_EQ(unchecked.Setup.ApprovedSha256, "");
}

} // namespace
} // namespace qx715
