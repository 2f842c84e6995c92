// qx715-bench-work: the engine's own work for a program update with no I/O at all, for
// callgrind. The port answers inside the write call (whole, or a byte a call as a slow line
// hands it over), and debug.log goes to a folder that does not exist, so no file is written.
// Usage: qx715-bench-work BLOCKS [bytewise] [notrace]
#include "BenchImage.h"
#include "JobEndObserver.h"
#include "link/engine/CommThread.h"
#include "link/protocol/Frame.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace qx715;

namespace {

class TAnsweringComm : public TComm {
public:
    bool Bytewise = false;

    void StartComm() override { FOpen = true; }
    void StopComm() override { FOpen = false; }
    std::int32_t BaudRate() const override { return FBaud; }
    void SetBaudRate(std::int32_t rate) override { FBaud = rate; }
    bool WriteCommData(const std::uint8_t *bytes, std::size_t length) override {
        if (!FOpen || length < FRAME_HEADER_SIZE)
            return false;
        const std::uint16_t command = GetLe16(bytes + 2);
        const std::uint32_t address = GetLe32(bytes + 4);
        std::size_t n = FRAME_HEADER_SIZE;
        if (command == CMD_TEST_DEVICE) {
            BuildHeader(FAnswer, command, address, 8);
            std::memcpy(FAnswer + FRAME_HEADER_SIZE, "LPC 2138", 8);
            FAnswer[FRAME_HEADER_SIZE + 8] = XorBytes(FAnswer + FRAME_HEADER_SIZE, 8);
            n += 9;
        } else {
            BuildHeader(FAnswer, command, address, 0);
        }
        FAnswerSize = n;
        FAnswerRead = 0;
        return true;
    }
    // The answer is there at once: whole, or a byte a read.
    std::size_t ReadCommData(std::uint8_t *buffer, std::size_t size,
                             TLinkClock::time_point) override {
        std::size_t n = std::min(size, FAnswerSize - FAnswerRead);
        if (Bytewise)
            n = std::min<std::size_t>(n, 1);
        std::memcpy(buffer, FAnswer + FAnswerRead, n);
        FAnswerRead += n;
        return n;
    }

private:
    bool FOpen = false;
    std::int32_t FBaud = 9600;
    std::uint8_t FAnswer[FRAME_HEADER_SIZE + 9] = {};
    std::size_t FAnswerSize = 0;
    std::size_t FAnswerRead = 0;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    const auto blocks = static_cast<std::size_t>(std::atoll(argv[1]));
    bool bytewise = false, trace = true;
    for (int i = 2; i < argc; ++i) {
        bytewise = bytewise || std::strcmp(argv[i], "bytewise") == 0;
        trace = trace && std::strcmp(argv[i], "notrace") != 0;
    }
    auto comm = std::make_unique<TAnsweringComm>();
    comm->Bytewise = bytewise;
    bench::TJobEndObserver obs;
    TCommThread engine(obs, std::move(comm));
    TJobRequest request;
    request.Job = JOB_UPDATE_PROGRAM;
    request.Settings.PortName = "answering";
    request.Settings.BaudRate = 115200;
    request.TracePath = "/nonexistent-qx715-bench/debug.log";
    request.TraceOn = trace;
    // A plain fill: making a patterned image would count as engine work.
    request.Image.assign(blocks * bench::BENCH_BLOCK, 0xA5);
    engine.StartJob(std::move(request));
    return obs.WaitEnd() ? 0 : 1;
}
