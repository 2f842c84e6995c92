// A job run over the serial link to a scripted in-process device, on the test's own thread.
#pragma once

#include "FakeComm.h"
#include "RecordingObserver.h"
#include "TempDir.h"
#include "link/engine/JobRun.h"
#include "link/protocol/Frame.h"
#include "link/transport/SerialTransport.h"

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace qx715::test {

// Records every event; when asked, cancels the job at its first progress report, as an
// operator who presses the button while the blocks go out.
class TStepSink final : public TJobSink {
public:
    TRecordingObserver Obs;
    std::atomic<bool> Cancelled{false};
    bool CancelAtProgress = false;

    void JobEvent(const TJobEvent &event) override {
        if (CancelAtProgress && std::holds_alternative<TJobProgress>(event))
            Cancelled = true;
        Obs.JobEvent(event);
    }
};

// A job run over the serial link to a scripted device, on the real clock.
struct TRunRig {
    TStepSink Sink;
    TFakeComm Comm;
    TJobRun Run{Sink, TLinkTime::Real(), Sink.Cancelled};
    TSerialTransport Link{Comm, Run.Trace(), Sink.Cancelled};
    TTempDir Temp;
    TJobRequest Req;
    TLinkTimings Timings;

    TRunRig() {
        Req.TracePath = Temp.Folder() + "debug.log";
        Req.Settings.PortName = "fake0";
        Req.Settings.BaudRate = 9600;
    }
    void Image(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        Req.Image = bytes;
    }
    // A download file of size bytes in the rig's folder.
    std::string File(const std::string &name, std::size_t size) {
        const std::string path = Temp / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'd');
        return path;
    }
    TJobEnd RunJob(std::uint8_t job) {
        Req.Job = job;
        Sink.Obs.JobEvent(Run.Run(Req, Link, Timings));
        return Sink.Obs.WaitEnd();
    }
    std::vector<std::uint16_t> Commands() {
        std::vector<std::uint16_t> c;
        for (const auto &f : Comm.Written())
            c.push_back(GetLe16(f.data() + 2));
        return c;
    }
};

constexpr std::uint16_t TEST = CMD_TEST_DEVICE, BAUD = CMD_SET_BAUD, ISP = CMD_ISP_CONTROL,
                        PROG = CMD_WRITE_PROGRAM, DATA = CMD_WRITE_DATA;

} // namespace qx715::test
