// The bench instrument's UDP side: one thread that takes each request datagram as it comes and
// answers it at once, timing the client's turnaround from the instrument's side.
#pragma once

#include "sim/SimDevice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qx715::bench {

struct TUdpStats {
    std::int64_t Blocks = 0; // program blocks answered
    std::int64_t SpanNs = 0; // first block's arrival to last block's answer sent
    // Answer to a block sent -> the next block's datagram here.
    std::vector<std::int64_t> TurnaroundNs;
};

// Binds 127.0.0.1 on a port the system picks. Throws std::runtime_error when it cannot.
class TTimedUdp {
public:
    explicit TTimedUdp(sim::TSimDevice &device);
    ~TTimedUdp();
    TTimedUdp(const TTimedUdp &) = delete;
    TTimedUdp &operator=(const TTimedUdp &) = delete;

    std::uint16_t Port() const { return FPort; }
    // Valid once the thread has stopped (after the destructor has begun, or via Stop).
    void Stop();
    TUdpStats Stats() const;

private:
    void Run();

    sim::TSimDevice &FDevice;
    int FFd = -1;
    std::uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    mutable std::mutex FLock;
    TUdpStats FStats; // the thread's until it has stopped
};

} // namespace qx715::bench
