// In-process serial port for engine tests.
#include "FakeComm.h"

#include "CommExceptions.h"
#include "CommTypes.h"
#include "Frame.h"

namespace qx715::test {

TBytes SerialAnswer(std::uint16_t command, const TBytes &payload) {
    TBytes a(12);
    BuildHeader(a.data(), command, 0, static_cast<std::uint16_t>(payload.size()));
    if (!payload.empty()) {
        a.insert(a.end(), payload.begin(), payload.end());
        a.push_back(XorBytes(payload.data(), payload.size()));
    }
    return a;
}

std::vector<TBytes> AckEverything(const TBytes &request) {
    const std::uint16_t command = GetLe16(request.data() + 2);
    if (command == CMD_TEST_DEVICE)
        return {SerialAnswer(command, {'L', 'P', 'C', ' ', '2', '1', '3', '8'})};
    return {SerialAnswer(command)};
}

TFakeComm::~TFakeComm() {
    StopComm();
}

void TFakeComm::StartComm() {
    if (FailOpen)
        throw ECommOpenError("Cannot open " + CommName + ": No such file or directory");
    StopComm();
    std::lock_guard<std::mutex> lock(FLock);
    FOpen = true;
    FStop = false;
    FThread = std::thread([this] { Deliver(); });
}

void TFakeComm::StopComm() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FOpen = false;
        FStop = true;
        FQueue.clear();
        t = std::move(FThread);
    }
    FCond.notify_all();
    if (t.joinable())
        t.join();
}

bool TFakeComm::WriteCommData(const std::uint8_t *bytes, std::size_t length) {
    TBytes frame(bytes, bytes + length);
    if (OnWrite)
        OnWrite(frame);
    std::lock_guard<std::mutex> lock(FLock);
    if (!FOpen || length == 0)
        return false;
    FWritten.push_back(frame);
    FQueue.push_back(std::move(frame));
    FCond.notify_all();
    return true;
}

std::vector<TBytes> TFakeComm::Written() {
    std::lock_guard<std::mutex> lock(FLock);
    return FWritten;
}

void TFakeComm::Deliver() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FCond.wait(lock, [this] { return FStop || !FQueue.empty(); });
        if (FStop)
            return;
        TBytes request = std::move(FQueue.front());
        FQueue.pop_front();
        lock.unlock();
        for (const TBytes &chunk : Device(request))
            if (OnReceiveData)
                OnReceiveData(chunk.data(), chunk.size());
        lock.lock();
    }
}

} // namespace qx715::test
