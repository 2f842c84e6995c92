// Bringing the link up and down around a job: open, device test, rate change, entry into
// programming mode, close.
#include "link/engine/JobRun.h"

#include "link/trace/Trace.h"

#include <chrono>
#include <cstring>
#include <system_error>

namespace qx715 {

void TJobRun::Pause() {
    FTime.SleepUntil(FTime.Now() + std::chrono::milliseconds(FTimings.PauseMs));
}

void TJobRun::OpenLink(const std::string &portName, std::int32_t baudRate) {
    TLinkSettings peer;
    peer.PortName = portName;
    peer.NetHost = FSettings.NetHost;
    peer.NetPort = FSettings.NetPort;
    // A UDP peer that cannot be reached counts like a serial port that will not open:
    // nothing has been sent.
    // A link still open (a close that never came) is closed before it opens again.
    if (FLinkOpen)
        FLink->Close();
    FStepCode = ERR_OPEN_PORT;
    try {
        FLink->Open(peer, FLinkBaud);
    } catch (const std::exception &e) {
        // The operator sees the code's text; the cause is kept here.
        AddTrace(std::string(TRACE_OPEN_FAILED_PREFIX) + e.what() + TraceTimestamp());
        throw;
    }
    FStepCode = ERR_NONE;
    FLinkOpen = true;
    AddTrace(FLink->OpenedText() + TraceTimestamp());
    const std::string warning = FLink->OpenWarning();
    if (!warning.empty()) {
        AddTrace(TRACE_WARNING_PREFIX + warning + TraceTimestamp());
        FNotify.JobEvent(TJobWarning{TJobWarningKind::jwSlowPort, warning});
    }
    if (FLink->Serial())
        Pause();
    TestDevice();
    ChangeBaudRate(baudRate);
}

void TJobRun::CloseLink() {
    FLink->Close();
    AddTrace(FLink->ClosedText() + TraceTimestamp());
    FLinkOpen = false;
}

void TJobRun::TestDevice() {
    std::uint8_t buffer[RX_BUFFER_SIZE] = {};
    std::memcpy(buffer, DEVICE_PROBE, sizeof DEVICE_PROBE);
    const std::int32_t answered = Transact(CMD_TEST_DEVICE, 0, buffer, sizeof buffer,
                                           sizeof DEVICE_PROBE, 1, FTimings.ResponseWaitMs);
    FNotify.JobEvent(TJobDeviceAnswer{{buffer, buffer + answered}});
    // A reply shorter than the tag leaves probe bytes in place, which fail the comparison.
    if (std::memcmp(buffer, DEVICE_TAG, sizeof DEVICE_TAG) != 0)
        throw ECommunicationException("ERROR: TEST DEVICE", ERR_TEST_DEVICE);
}

void TJobRun::ChangeBaudRate(std::int32_t rate) {
    if (!FLink->Serial() || rate == FLink->BaudRate())
        return;
    // Told a rate its port cannot follow, the instrument would be left at it, deaf to us.
    if (!FLink->RateSupported(rate)) {
        AddTrace(TRACE_RATE_PREFIX + std::to_string(rate) + TRACE_RATE_REFUSED +
                 TraceName(FSettings.PortName) + TraceTimestamp());
        // kept letter for letter, as operators know it; the cause tells the front-ends
        throw ESetBaudRateException("ERROR:SET BAUD RATE", ERR_COMMUNICATION,
                                    {TCauseKind::ckRate,
                                     std::make_error_code(std::errc::invalid_argument),
                                     FSettings.PortName, rate});
    }
    Pause();
    std::uint8_t buffer[256];
    bool acknowledged = true;
    try {
        Transact(CMD_SET_BAUD, static_cast<std::uint32_t>(rate), buffer, sizeof buffer, 0, 1,
                 FTimings.ResponseWaitMs);
    } catch (const std::exception &) {
        acknowledged = false;
    }
    // Once the request is out, the instrument may have moved, answered or not.
    if (FExchange.SentCount() > 0)
        FNotify.JobEvent(TJobRateChangeSent{rate, acknowledged});
    // kept letter for letter, as operators know it
    if (!acknowledged)
        throw ESetBaudRateException("ERROR:SET BAUD RATE", ERR_COMMUNICATION);
    // The device has switched; the port follows.
    FLink->SetBaudRate(rate);
    Pause();
}

void TJobRun::StartProgramIsp() {
    StartIsp(ISP_PROGRAM);
}

void TJobRun::StartDataIsp() {
    StartIsp(ISP_DATA);
}

void TJobRun::StartIsp(std::uint32_t address) {
    std::uint8_t buffer[256];
    try {
        Transact(CMD_ISP_CONTROL, address, buffer, sizeof buffer, 0, 3, FTimings.ResponseWaitMs);
    } catch (const std::exception &) {
        throw ECommunicationException("ERROR: START ISP", ERR_START_ISP);
    }
    Pause();
}

} // namespace qx715
