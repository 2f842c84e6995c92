// The device test on its own, built from the link's serial port, framing and answer gathering,
// so that a probe touches nothing but the test (no programming mode, no rate change).
#include "DeviceProbe.h"

#include "AsioComm.h"
#include "CommExceptions.h"
#include "CommTypes.h"
#include "Frame.h"

#include <cstring>
#include <future>
#include <thread>

namespace qx715::cli {

TProbe ProbePort(const std::string &port) {
    TProbe probe;
    probe.Port = port;
    TAsioComm comm;
    comm.CommName = port;
    comm.SetBaudRate(LINK_OPEN_BAUD);
    try {
        comm.StartComm();
    } catch (const Exception &e) {
        probe.Result = TProbeResult::prOpenFailed;
        probe.Detail = e.what();
        return probe;
    }
    // The same settling pause the link makes after opening.
    std::this_thread::sleep_for(std::chrono::milliseconds(LINK_PAUSE_MS));
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    const std::size_t length = BuildRequest(frame, CMD_TEST_DEVICE, 0,
                                            reinterpret_cast<const std::uint8_t *>(DEVICE_PROBE),
                                            sizeof DEVICE_PROBE, true);
    // Whatever the port held before the request is no answer to it.
    std::uint8_t chunk[2048];
    while (comm.ReadCommData(chunk, sizeof chunk, TComm::TClock::now()) > 0) {
    }
    TRxState rx;
    bool gotAnswer = false;
    if (comm.WriteCommData(frame, length)) {
        const auto deadline = TComm::TClock::now() + std::chrono::milliseconds(RESPONSE_TIMEOUT_MS);
        while (!gotAnswer && TComm::TClock::now() < deadline) {
            const std::size_t n = comm.ReadCommData(chunk, sizeof chunk, deadline);
            if (n > 0)
                gotAnswer = GatherChunk(rx, chunk, n);
            else if (TComm::TClock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    comm.StopComm();
    if (!gotAnswer)
        return probe;
    const std::uint16_t payload = GetLe16(rx.FRxBuf + 8);
    const bool tagged =
        payload >= sizeof DEVICE_TAG &&
        std::memcmp(rx.FRxBuf + FRAME_HEADER_SIZE, DEVICE_TAG, sizeof DEVICE_TAG) == 0;
    probe.Result = tagged ? TProbeResult::prInstrument : TProbeResult::prOther;
    return probe;
}

std::vector<TProbe> ProbePorts(const std::vector<std::string> &ports) {
    std::vector<std::future<TProbe>> running;
    for (const std::string &port : ports)
        running.push_back(std::async(std::launch::async, ProbePort, port));
    std::vector<TProbe> probes;
    for (auto &f : running)
        probes.push_back(f.get());
    return probes;
}

std::string ProbeText(const TProbe &probe) {
    switch (probe.Result) {
    case TProbeResult::prInstrument:
        return "instrument";
    case TProbeResult::prOther:
        return "answered, not the instrument";
    case TProbeResult::prNoAnswer:
        return "no answer";
    case TProbeResult::prOpenFailed:
        return "cannot open: " + probe.Detail;
    }
    return {};
}

} // namespace qx715::cli
