// Fixture of the end-to-end tests.
#include "E2eFixture.h"

namespace qx715::test {

void LinkE2e::SetUp() {
    Req.TracePath = Temp.Folder() + "debug.log";
    E = std::make_unique<TCommThread>(Obs);
    UseSerial(9600);
}

// The engine goes first, so it is gone before the simulated ends it talks to. The order of these
// lines matters.
void LinkE2e::TearDown() {
    E.reset();
    Pty.reset();
    Udp.reset();
}

// The pseudo-terminal is made once. A later call only changes the rate and keeps the path.
void LinkE2e::UseSerial(std::int32_t baud) {
    if (!Pty)
        Pty = std::make_unique<sim::TPtySim>(Dev);
    Req.Settings.PortName = Pty->Path();
    Req.Settings.BaudRate = baud;
}

void LinkE2e::UseUdp() {
    if (!Udp)
        Udp = std::make_unique<sim::TUdpSim>(Dev);
    Req.Settings.PortName = "TCP/IP";
    Req.Settings.NetHost = "127.0.0.1";
    Req.Settings.NetPort = Udp->Port();
}

// Blocks until the job has ended. The time runs from just before the start to the moment noted in
// the end record, so a late wake-up of this thread does not count.
TJobEnd LinkE2e::Run(std::uint8_t job, TMs *took) {
    const auto t0 = std::chrono::steady_clock::now();
    Req.Job = job;
    E->StartJob(Req);
    TJobEnd end = Obs.WaitEnd();
    if (took)
        *took = std::chrono::duration_cast<TMs>(end.At - t0);
    return end;
}

TJobEnd LinkE2e::Update(const std::vector<std::uint8_t> &image, TMs *took) {
    Req.Image = image;
    return Run(JOB_UPDATE_PROGRAM, took);
}

// Without bytes no file is written, and the one an earlier call left is removed first, so the job
// gets a path to nothing. The inner block closes the stream before the job reads the file.
TJobEnd LinkE2e::Download(const std::vector<std::uint8_t> *bytes, const std::string &base,
                          const std::string &caption, TMs *took) {
    const auto path = Dir / "lines.bin";
    std::filesystem::remove(path);
    if (bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes->data()),
                  static_cast<std::streamsize>(bytes->size()));
    }
    Req.Entries = {{path.string(), caption, "$30", base}};
    return Run(JOB_DOWNLOAD_FILES, took);
}

std::vector<std::uint16_t> LinkE2e::Commands() {
    std::vector<std::uint16_t> c;
    for (const auto &r : Dev.Requests())
        c.push_back(r.Command);
    return c;
}

int LinkE2e::CountOf(std::uint16_t command) {
    int n = 0;
    for (const auto &r : Dev.Requests())
        n += r.Command == command;
    return n;
}

// Rounds up to whole blocks: 5 blocks less 40 bytes grows by 40 bytes of 0xFF, while a whole
// number of blocks, or an empty image, stays as it is.
std::vector<std::uint8_t> LinkE2e::Padded(std::vector<std::uint8_t> image) {
    image.resize((image.size() + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE, 0xFF);
    return image;
}

} // namespace qx715::test
