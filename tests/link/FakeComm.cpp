// In-process serial port for engine tests.
#include "FakeComm.h"

#include "link/protocol/CommExceptions.h"
#include "link/protocol/CommTypes.h"
#include "link/protocol/Frame.h"

#include <algorithm>
#include <utility>

namespace qx715::test {

// Appends the XOR of the payload as a check byte only when there is a payload: 8 bytes give a
// frame of 12 + 8 + 1 = 21, none gives the bare 12.
TBytes SerialAnswer(std::uint16_t command, const TBytes &payload, std::uint32_t address) {
    TBytes a(12);
    BuildHeader(a.data(), command, address, static_cast<std::uint16_t>(payload.size()));
    if (!payload.empty()) {
        a.insert(a.end(), payload.begin(), payload.end());
        a.push_back(XorBytes(payload.data(), payload.size()));
    }
    return a;
}

// Reads the command at byte 2 and the address at byte 4, so the request needs at least 8 bytes.
TBytes EchoAnswer(const TBytes &request, const TBytes &payload) {
    return SerialAnswer(GetLe16(request.data() + 2), payload, GetLe32(request.data() + 4));
}

std::vector<TBytes> AckEverything(const TBytes &request) {
    if (GetLe16(request.data() + 2) == CMD_TEST_DEVICE)
        return {EchoAnswer(request, {'L', 'P', 'C', ' ', '2', '1', '3', '8'})};
    return {EchoAnswer(request)};
}

// The thread uses this object and must be joined before the members go; destroying a joinable
// std::thread terminates the program.
TFakeComm::~TFakeComm() {
    StopComm();
}

void TFakeComm::StartComm() {
    if (FailOpen)
        throw ECommOpenError("Cannot open " + CommName + ": No such file or directory");
    // Called before the lock is taken, because StopComm locks FLock itself.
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
        FReceived.clear();
        // The thread is moved out under the lock but joined after it is released, since Deliver
        // needs FLock to see FStop and return.
        t = std::move(FThread);
    }
    FCond.notify_all();
    if (t.joinable())
        t.join();
}

bool TFakeComm::WriteCommData(const std::uint8_t *bytes, std::size_t length) {
    TBytes frame(bytes, bytes + length);
    // Runs before the lock, so a hook may throw or call Written without trouble.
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

std::size_t TFakeComm::ReadCommData(std::uint8_t *buffer, std::size_t size,
                                    TLinkClock::time_point deadline) {
    std::unique_lock<std::mutex> lock(FLock);
    FCond.wait_until(lock, deadline, [this] { return !FOpen || !FReceived.empty(); });
    if (!FOpen || FReceived.empty())
        return 0;
    TBytes &chunk = FReceived.front();
    const std::size_t n = std::min(size, chunk.size());
    std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    if (n == chunk.size())
        FReceived.pop_front();
    else
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (const auto hold = std::exchange(HoldAfterFirstRead, {}); hold.count() > 0) {
        lock.unlock();
        std::this_thread::sleep_for(hold);
    }
    return n;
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
        // Device runs unlocked, so reads and writes can go on while it makes its answer.
        lock.unlock();
        std::vector<TBytes> chunks = Device(request);
        lock.lock();
        for (TBytes &chunk : chunks)
            if (!chunk.empty())
                FReceived.push_back(std::move(chunk));
        // Readers and this thread share one condition variable, so all are woken.
        FCond.notify_all();
    }
}

} // namespace qx715::test
