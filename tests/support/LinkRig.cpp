// Engine and simulated instrument side by side.
#include "LinkRig.h"

#include <fstream>

namespace qx715::test {

// Connects a job engine to a simulated instrument and runs jobs between them, so that a test can
// check both how a job ended and what the instrument holds. UseSerial or UseUdp writes the
// simulator's address into Req, the Prepare methods add the input, Start hands Req to the engine,
// and Run also waits for the end through Obs. Req lasts from job to job, so whatever is not set
// anew carries over.
TLinkRig::TLinkRig(bool udp, std::int32_t baud, const TLinkTimings &timings) {
    Req.TracePath = Temp.Folder() + "debug.log";
    Req.Settings.BaudRate = baud;
    if (udp)
        UseUdp();
    else
        UseSerial(baud);
    E = std::make_unique<TCommThread>(Obs);
    E->SetTimings(timings);
}

TLinkRig::~TLinkRig() {
    E.reset();
}

void TLinkRig::UseSerial(std::int32_t baud) {
    if (!Pty)
        Pty = std::make_unique<sim::TPtySim>(Dev);
    Req.Settings.PortName = Pty->Path();
    Req.Settings.BaudRate = baud;
}

void TLinkRig::UseUdp() {
    if (!Udp)
        Udp = std::make_unique<sim::TUdpSim>(Dev);
    Req.Settings.PortName = "TCP/IP";
    Req.Settings.NetHost = "127.0.0.1";
    Req.Settings.NetPort = Udp->Port();
}

void TLinkRig::Prepare(std::uint8_t job, const std::vector<std::uint8_t> &bytes) {
    if (job == JOB_UPDATE_PROGRAM)
        Req.Image = bytes;
    else
        PrepareDownload(&bytes);
}

void TLinkRig::PrepareDownload(const std::vector<std::uint8_t> *bytes, const std::string &base,
                               const std::string &caption) {
    const auto path = Dir / "lines.bin";
    // The file of an earlier download has to go first, or a call with nullptr would still find it.
    std::filesystem::remove(path);
    if (bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes->data()),
                  static_cast<std::streamsize>(bytes->size()));
    }
    Req.Entries = {{path.string(), caption, DEFAULT_DOWNLOAD_COMMAND, base}};
}

bool TLinkRig::Holds(std::uint8_t job, const std::vector<std::uint8_t> &bytes) const {
    // Downloaded data must match byte for byte without padding; any other job is checked as a
    // program update, which must also have been ended.
    if (job == JOB_DOWNLOAD_FILES)
        return Dev.DataArea() == bytes;
    return Dev.ProgramMemory() == Padded(bytes) && Dev.ProgramEnded();
}

TJobEnd TLinkRig::Run(std::uint8_t job, TMs *took) {
    const auto t0 = std::chrono::steady_clock::now();
    Start(job);
    TJobEnd end = Obs.WaitEnd();
    // The time runs to the moment the observer recorded the end, so a late wake-up of the waiting
    // test does not count.
    if (took)
        *took = std::chrono::duration_cast<TMs>(end.At - t0);
    return end;
}

void TLinkRig::Start(std::uint8_t job) {
    Req.Job = job;
    E->StartJob(Req);
}

TJobEnd TLinkRig::Update(const std::vector<std::uint8_t> &image, TMs *took) {
    Prepare(JOB_UPDATE_PROGRAM, image);
    return Run(JOB_UPDATE_PROGRAM, took);
}

TJobEnd TLinkRig::Download(const std::vector<std::uint8_t> *bytes, const std::string &base,
                           const std::string &caption, TMs *took) {
    PrepareDownload(bytes, base, caption);
    return Run(JOB_DOWNLOAD_FILES, took);
}

std::vector<std::uint16_t> TLinkRig::Commands() const {
    std::vector<std::uint16_t> c;
    for (const auto &r : Dev.Requests())
        c.push_back(r.Command);
    return c;
}

int TLinkRig::CountOf(std::uint16_t command) const {
    int n = 0;
    for (const auto &r : Dev.Requests())
        n += r.Command == command;
    return n;
}

std::vector<std::uint8_t> TLinkRig::Padded(std::vector<std::uint8_t> image) {
    // The size is rounded up to whole blocks: BLOCK_SIZE + 1 bytes become two blocks, a full block
    // stays as it is, and an empty image stays empty.
    image.resize((image.size() + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE, 0xFF);
    return image;
}

} // namespace qx715::test
