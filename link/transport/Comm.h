// The serial-port component the engine drives: what the link needs of a serial port.
// The engine owns one; the Asio implementation is TAsioComm, tests may supply a fake.
#pragma once

#include "link/transport/LinkTime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx715 {

class TComm {
public:
    virtual ~TComm() = default;

    std::string CommName;
    // Windows read time-outs (COMMTIMEOUTS); kept and applied where the platform has them.
    int ReadIntervalTimeout = 20;
    int ReadTotalTimeoutMultiplier = 0;
    int ReadTotalTimeoutConstant = 0;
    // Set by StartComm: what about the opened port will slow the link down and how to fix it
    // (a USB adapter's latency timer that could not be lowered); empty when nothing is.
    std::string OpenWarning;

    // Opens CommName at BaudRate(), 8N1, no flow control, DTR and RTS off.
    // Throws ECommOpenError with a message naming the port and the cause.
    virtual void StartComm() = 0;
    // Closes the port; nothing happens when it is not open. Safe from any thread: a
    // ReadCommData in progress on another thread returns 0 first.
    virtual void StopComm() = 0;
    // Copies the bytes and writes them in the background. False when not open or length is 0.
    virtual bool WriteCommData(const std::uint8_t *bytes, std::size_t length) = 0;
    // Waits until received bytes are there or the deadline has passed, and moves at most size
    // of them into buffer, in arrival order. Returns the count: 0 when none came in time, the
    // port is not open, or StopComm was called meanwhile. One reader at a time (the worker);
    // a deadline already past only takes what is there.
    virtual std::size_t ReadCommData(std::uint8_t *buffer, std::size_t size,
                                     TLinkClock::time_point deadline) = 0;
    // The current rate; a change takes effect at once on an open port.
    virtual std::int32_t BaudRate() const = 0;
    virtual void SetBaudRate(std::int32_t rate) = 0;
    // Whether the open port can run at rate at all (many drivers take only standard rates).
    // May set the rate for a moment; the current rate is in force again on return.
    virtual bool RateSupported(std::int32_t rate) {
        (void)rate;
        return true;
    }
};

} // namespace qx715
