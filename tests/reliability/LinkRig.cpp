// Engine and simulated instrument for reliability trials; process figures.
#include "LinkRig.h"

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace qx715::test {

// Wires one engine to one simulated instrument, over UDP on the loopback address or over a pseudo
// terminal, and keeps the one request that its jobs are started with. Callers put the input in
// place with Prepare, start a job with Run or Start, and compare the instrument's memory through
// Holds. The observer brings the job's end back to Run. Settings in the request last from one job
// to the next unless a caller changes them.
TLinkRig::TLinkRig(bool udp, std::int32_t baud, const TLinkTimings &timings) {
    Req.TracePath = Temp.Folder() + "debug.log";
    Req.Settings.BaudRate = baud;
    if (udp) {
        Udp = std::make_unique<sim::TUdpSim>(Dev);
        Req.Settings.PortName = "TCP/IP";
        Req.Settings.NetHost = "127.0.0.1";
        Req.Settings.NetPort = Udp->Port();
    } else {
        Pty = std::make_unique<sim::TPtySim>(Dev);
        Req.Settings.PortName = Pty->Path();
    }
    E = std::make_unique<TCommThread>(Obs);
    E->SetTimings(timings);
}

TLinkRig::~TLinkRig() {
    // The engine goes while the observer it was built with and the simulated port still exist.
    E.reset();
}

void TLinkRig::Prepare(std::uint8_t job, const std::vector<std::uint8_t> &bytes) {
    if (job == JOB_UPDATE_PROGRAM) {
        Req.Image = bytes;
        return;
    }
    const auto path = Temp.Path() / "lines.bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream closes on return, so the file is complete before a job can be started on it.
    Req.Entries = {{path.string(), "data", "$30", "0"}};
}

bool TLinkRig::Holds(std::uint8_t job, const std::vector<std::uint8_t> &bytes) const {
    if (job == JOB_DOWNLOAD_FILES)
        return Dev.DataArea() == bytes;
    auto padded = bytes;
    // Rounds up to whole 256-byte blocks: 300 bytes become 512, the last 212 of them 0xFF, while
    // an empty image stays empty.
    padded.resize((bytes.size() + 255) / 256 * 256, 0xFF);
    return Dev.ProgramMemory() == padded && Dev.ProgramEnded();
}

TJobEnd TLinkRig::Run(std::uint8_t job, TMs *took) {
    const auto t0 = std::chrono::steady_clock::now();
    Start(job);
    TJobEnd end = Obs.WaitEnd();
    if (took)
        *took = std::chrono::duration_cast<TMs>(end.At - t0);
    return end;
}

void TLinkRig::Start(std::uint8_t job) {
    Req.Job = job;
    E->StartJob(Req);
}

int OpenFds() {
    int n = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

int Threads() {
    int n = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

long ResidentKiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace qx715::test
