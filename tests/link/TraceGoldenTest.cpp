// A whole job's trace, timestamps aside, is byte for byte the one kept in golden/: an update at
// 115200 baud and a download at 57600 over an in-process port whose device answers everything.
// QX715_WRITE_GOLDEN=FOLDER writes the traces there instead of comparing them.
#include "FakeComm.h"
#include "RecordingObserver.h"
#include "TempDir.h"
#include "link/engine/CommThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace qx715;
using namespace qx715::test;

namespace {

// The lines as the file holds them, each timestamp replaced by a mark.
std::string WithoutTimes(const std::vector<std::string> &lines) {
    static const std::regex stamp(
        " [0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{3} $");
    std::string text;
    for (const std::string &line : lines)
        text += std::regex_replace(line, stamp, " <time> ") + "\r\n";
    return text;
}

std::string RunJob(std::uint8_t job, std::int32_t baud, const std::filesystem::path &dir) {
    TRecordingObserver obs;
    TJobRequest req;
    req.Job = job;
    req.Settings.PortName = "COM7";
    req.Settings.BaudRate = baud;
    req.TracePath = (dir / "debug.log").string();
    std::vector<std::uint8_t> bytes(job == JOB_UPDATE_PROGRAM ? 600 : 300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    if (job == JOB_UPDATE_PROGRAM) {
        req.Image = bytes;
    } else {
        const auto file = dir / "lines.bin";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        req.Entries.push_back({file.string(), "lines", "$30", "0"});
    }
    TCommThread engine(obs, std::make_unique<TFakeComm>());
    engine.StartJob(req);
    EXPECT_TRUE(obs.WaitEnd().Done);
    return WithoutTimes(engine.TraceLines());
}

TEST(TraceGolden, AnUpdateAndADownloadTraceAsTheyAlwaysHave) {
    TTempDir temp;
    const char *write = std::getenv("QX715_WRITE_GOLDEN");
    const struct {
        const char *Name;
        std::uint8_t Job;
        std::int32_t Baud;
    } jobs[] = {{"update-115200.trace", JOB_UPDATE_PROGRAM, 115200},
                {"download-57600.trace", JOB_DOWNLOAD_FILES, 57600}};
    for (const auto &j : jobs) {
        const std::string trace = RunJob(j.Job, j.Baud, temp.Path());
        if (write) {
            std::ofstream(std::filesystem::path(write) / j.Name, std::ios::binary) << trace;
            continue;
        }
        std::ifstream in(std::filesystem::path(QX715_GOLDEN_DIR) / j.Name, std::ios::binary);
        std::stringstream golden;
        golden << in.rdbuf();
        EXPECT_EQ(trace, golden.str()) << j.Name;
    }
}

} // namespace
