// The real engine against the simulated instrument over a real pseudo-terminal or loopback UDP.
#pragma once

#include "CommThread.h"
#include "PtySim.h"
#include "RecordingObserver.h"
#include "SimDevice.h"
#include "TempDir.h"
#include "TestBytes.h"
#include "UdpSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace qx715::test {

using namespace std::chrono_literals;
using TMs = std::chrono::milliseconds;

class LinkE2e : public ::testing::Test {
protected:
    sim::TSimDevice Dev;
    std::unique_ptr<sim::TPtySim> Pty;
    std::unique_ptr<sim::TUdpSim> Udp;
    TRecordingObserver Obs;
    // The next job's request: its settings, trace, image or download entries.
    TJobRequest Req;
    std::unique_ptr<TCommThread> E;
    TTempDir Temp;
    std::filesystem::path Dir = Temp.Path();

    void SetUp() override;
    void TearDown() override;

    void UseSerial(std::int32_t baud);
    void UseUdp();
    // Runs a job and returns its end together with how long it took.
    TJobEnd Run(std::uint8_t job, TMs *took = nullptr);
    TJobEnd Update(const std::vector<std::uint8_t> &image, TMs *took = nullptr);
    // One download-list entry for a file of the given bytes (nullptr: the file does not exist).
    TJobEnd Download(const std::vector<std::uint8_t> *bytes, const std::string &base = "0",
                     const std::string &caption = "data", TMs *took = nullptr);
    std::vector<std::uint16_t> Commands();
    int CountOf(std::uint16_t command);
    // The image as the instrument keeps it: filled up with 0xFF to whole blocks.
    static std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> image);
};

} // namespace qx715::test
