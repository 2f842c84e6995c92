// The simulated instrument's serial side: a pseudo-terminal whose slave the tool opens.
#pragma once

#include "sim/SimDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx715::sim {

// The gap between writes when TSimOptions::OneByteChunks is set and the line is not paced.
constexpr std::chrono::milliseconds SIM_CHUNK_GAP{1};

// Owns the pty master and one thread that reads it, feeds the device and writes the answers.
// It keeps a slave descriptor open itself (never reading it), so the master sees no hang-up
// while the tool closes and reopens the port. Throws std::system_error when no pty is to be had.
class TPtySim {
public:
    explicit TPtySim(TSimDevice &device);
    ~TPtySim();
    TPtySim(const TPtySim &) = delete;
    TPtySim &operator=(const TPtySim &) = delete;

    // The slave's path (/dev/pts/N) for the tool to open.
    std::string Path() const { return FPath; }
    // Closes the master, so the tool's port sees errors and hang-up; for good. Returns once
    // it is closed; also done by the device's Unplug fault.
    void Unplug();

private:
    struct TTimedBytes {
        TSimClock::time_point FAt;
        std::vector<std::uint8_t> FBytes;
        std::uint64_t FFrame = 0; // the answer these bytes belong to
    };

    void Run();
    void Receive();
    void Feed(const std::uint8_t *bytes, std::size_t length);
    void Schedule(const TSimAnswer &answer);
    void ScheduleBytes(std::vector<std::uint8_t> bytes, TSimClock::time_point sendAt,
                       std::int32_t baud);
    void ScheduleDetached(std::vector<std::uint8_t> bytes, TSimClock::time_point sendAt);
    void ReleaseLate(TSimClock::time_point now);
    void SendDue();
    void CloseEnds();
    std::int32_t LineBaud() const;

    TSimDevice &FDevice;
    std::string FPath;
    int FMaster = -1;
    int FSlave = -1;
    int FWake[2] = {-1, -1};          // the thread sleeps in poll(); a byte here wakes it
    std::deque<TTimedBytes> FRxQueue; // paced bytes not yet across the line
    std::deque<TTimedBytes> FTxQueue; // answer bytes waiting for their time
    // Late answers that hold nothing back, by time; each joins FTxQueue when it is due.
    std::deque<TTimedBytes> FLateQueue;
    std::uint64_t FLastSentFrame = 0;
    TSimClock::time_point FRxFree{}; // when the line towards the device is free again
    TSimClock::time_point FTxFree{};
    std::uint64_t FFrames = 0;
    bool FWaitWritable = false; // the tool's input queue is full
    std::mutex FMutex;
    std::condition_variable FClosed;
    bool FUnplugged = false;
    std::thread FThread;
};

} // namespace qx715::sim
