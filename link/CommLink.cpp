// Bringing the link up and down around a job: open, device test, rate change, entry into
// programming mode, close.
#include "CommThread.h"

#include "Trace.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace qx715 {

namespace {

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(LINK_PAUSE_MS));
}

} // namespace

void TCommThread::OpenLink(const std::string &portName, std::int32_t baudRate) {
    if (FNetMode) {
        FUdp->Host = FNetHost;
        FUdp->Port = FNetPort;
        // Like a serial port that will not open: nothing has been sent.
        FErrorCode = ERR_OPEN_PORT;
        FUdp->SetActive(true);
        FErrorCode = ERR_NONE;
        FLinkOpen = true;
        AddTrace("UDP IS OPENED AT" + TraceTimestamp());
        TestDevice();
        return;
    }
    FComm->CommName = portName;
    FComm->SetBaudRate(FLinkBaud);
    if (FLinkOpen)
        FComm->StopComm();
    FErrorCode = ERR_OPEN_PORT;
    FComm->StartComm();
    FErrorCode = ERR_NONE;
    FLinkOpen = true;
    AddTrace("OPEN " + TraceName(portName) + TraceTimestamp());
    if (!FComm->OpenWarning.empty()) {
        AddTrace(FComm->OpenWarning);
        FNotify.CommWarning(FComm->OpenWarning);
    }
    Pause();
    TestDevice();
    ChangeBaudRate(baudRate);
}

void TCommThread::CloseLink() {
    if (FNetMode) {
        FUdp->SetActive(false);
        AddTrace("UDP CLOSED AT" + TraceTimestamp());
    } else {
        FComm->StopComm();
        AddTrace("CLOSE " + TraceName(FComm->CommName) + TraceTimestamp());
    }
    FLinkOpen = false;
}

void TCommThread::TestDevice() {
    std::uint8_t buffer[RX_BUFFER_SIZE] = {};
    std::memcpy(buffer, DEVICE_PROBE, sizeof DEVICE_PROBE);
    Transact(CMD_TEST_DEVICE, 0, buffer, sizeof buffer, sizeof DEVICE_PROBE, 1,
             RESPONSE_TIMEOUT_MS);
    // A reply shorter than the tag leaves probe bytes in place, which fail the comparison.
    if (std::memcmp(buffer, DEVICE_TAG, sizeof DEVICE_TAG) != 0) {
        FErrorCode = ERR_TEST_DEVICE;
        throw ECommunicationException("ERROR: TEST DEVICE");
    }
}

void TCommThread::ChangeBaudRate(std::int32_t rate) {
    if (FNetMode || rate == FComm->BaudRate())
        return;
    Pause();
    std::uint8_t buffer[256];
    try {
        Transact(CMD_SET_BAUD, static_cast<std::uint32_t>(rate), buffer, sizeof buffer, 0, 1,
                 RESPONSE_TIMEOUT_MS);
    } catch (const std::exception &) {
        FErrorCode = ERR_COMMUNICATION;
        throw ESetBaudRateException("ERROR:SET BAUD RATE");
    }
    // The device has switched; the port follows.
    FComm->SetBaudRate(rate);
    Pause();
}

void TCommThread::StartProgramIsp() {
    StartIsp(ISP_PROGRAM);
}

void TCommThread::StartDataIsp() {
    StartIsp(ISP_DATA);
}

void TCommThread::StartIsp(std::uint32_t address) {
    std::uint8_t buffer[256];
    try {
        Transact(CMD_ISP_CONTROL, address, buffer, sizeof buffer, 0, 3, RESPONSE_TIMEOUT_MS);
    } catch (const std::exception &) {
        FErrorCode = ERR_START_ISP;
        throw ECommunicationException("ERROR: START ISP");
    }
    Pause();
}

} // namespace qx715
