// An in-process serial port for engine tests: every frame written is handed to a scripted
// device, whose answer chunks come back on a delivery thread, as from a real port.
#pragma once

#include "link/transport/Comm.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qx715::test {

using TBytes = std::vector<std::uint8_t>;

// A serial answer frame for command (and address) with payload.
TBytes SerialAnswer(std::uint16_t command, const TBytes &payload = {}, std::uint32_t address = 0);
// The answer to request, echoing its command and address, with payload.
TBytes EchoAnswer(const TBytes &request, const TBytes &payload = {});

// A device that acknowledges everything, echoing each request, and tags the device test.
std::vector<TBytes> AckEverything(const TBytes &request);

class TFakeComm final : public TComm {
public:
    // Chunks answering one request frame; none for silence. Runs on the delivery thread, which
    // queues them for ReadCommData.
    std::function<std::vector<TBytes>(const TBytes &request)> Device = AckEverything;
    // Runs in WriteCommData on the writer's thread; may throw.
    std::function<void(const TBytes &request)> OnWrite;
    bool FailOpen = false;
    // How long the reader is held after the first read that returns bytes, as a thread that a
    // loaded machine does not run again at once.
    std::chrono::milliseconds HoldAfterFirstRead{0};

    ~TFakeComm() override;
    void StartComm() override;
    void StopComm() override;
    bool WriteCommData(const std::uint8_t *bytes, std::size_t length) override;
    std::size_t ReadCommData(std::uint8_t *buffer, std::size_t size,
                             TLinkClock::time_point deadline) override;
    std::int32_t BaudRate() const override { return FBaud; }
    void SetBaudRate(std::int32_t rate) override { FBaud = rate; }
    // The rates the opened port refuses, as a driver that takes only some.
    std::vector<std::int32_t> RefusedRates;
    bool RateSupported(std::int32_t rate) override {
        return std::find(RefusedRates.begin(), RefusedRates.end(), rate) == RefusedRates.end();
    }

    std::vector<TBytes> Written();

private:
    void Deliver();

    std::mutex FLock;
    std::condition_variable FCond;
    std::deque<TBytes> FQueue;    // requests for the device
    std::deque<TBytes> FReceived; // its answer chunks for the reader
    std::vector<TBytes> FWritten;
    bool FOpen = false;
    bool FStop = false;
    std::thread FThread;
    std::int32_t FBaud = 9600;
};

} // namespace qx715::test
