// One engine wired to one simulated instrument over a real pseudo-terminal or loopback UDP.
#pragma once

#include "RecordingObserver.h"
#include "TempDir.h"
#include "TestBytes.h"
#include "link/engine/CommThread.h"
#include "link/engine/LinkTimings.h"
#include "sim/PtySim.h"
#include "sim/SimDevice.h"
#include "sim/UdpSim.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qx715::test {

using TMs = std::chrono::milliseconds;

class TLinkRig {
public:
    explicit TLinkRig(bool udp = false, std::int32_t baud = 9600, const TLinkTimings &timings = {});
    ~TLinkRig();
    TLinkRig(const TLinkRig &) = delete;
    TLinkRig &operator=(const TLinkRig &) = delete;

    sim::TSimDevice Dev;
    std::unique_ptr<sim::TPtySim> Pty;
    std::unique_ptr<sim::TUdpSim> Udp;
    TRecordingObserver Obs;
    TTempDir Temp;
    std::filesystem::path Dir = Temp.Path();
    // The next job's request: its settings, trace, image or download entries.
    TJobRequest Req;
    std::unique_ptr<TCommThread> E; // last, so it goes first

    // The next jobs go over the pseudo-terminal at this rate, or over UDP; each side is made
    // when first used and kept.
    void UseSerial(std::int32_t baud);
    void UseUdp();

    // Puts the job's input in place: an image for the update, lines.bin for the download.
    void Prepare(std::uint8_t job, const std::vector<std::uint8_t> &bytes);
    // One download-list entry for a file of the given bytes (nullptr: the file does not exist).
    void PrepareDownload(const std::vector<std::uint8_t> *bytes, const std::string &base = "0",
                         const std::string &caption = "data");
    // Whether the instrument holds exactly what the job was to write.
    bool Holds(std::uint8_t job, const std::vector<std::uint8_t> &bytes) const;

    // Runs a job and returns its end together with how long it took.
    TJobEnd Run(std::uint8_t job, TMs *took = nullptr);
    // Starts the job without waiting for its end.
    void Start(std::uint8_t job);
    TJobEnd Update(const std::vector<std::uint8_t> &image, TMs *took = nullptr);
    TJobEnd Download(const std::vector<std::uint8_t> *bytes, const std::string &base = "0",
                     const std::string &caption = "data", TMs *took = nullptr);

    // The commands the instrument was sent, in order, and how often one of them was.
    std::vector<std::uint16_t> Commands() const;
    int CountOf(std::uint16_t command) const;
    // The image as the instrument keeps it: filled up with 0xFF to whole blocks.
    static std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> image);
};

} // namespace qx715::test
