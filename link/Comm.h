// The serial-port component the engine drives: what the link needs of a serial port.
// The engine owns one; the Asio implementation is TAsioComm, tests may supply a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qx715 {

class TComm {
public:
    // Called for every chunk read from the open port (1 to 2048 bytes, in arrival order) on
    // the component's own I/O thread. The bytes are valid only during the call.
    using TReceiveHandler = std::function<void(const std::uint8_t *bytes, std::size_t length)>;

    virtual ~TComm() = default;

    std::string CommName;
    // Windows read time-outs (COMMTIMEOUTS); kept and applied where the platform has them.
    int ReadIntervalTimeout = 20;
    int ReadTotalTimeoutMultiplier = 0;
    int ReadTotalTimeoutConstant = 0;
    TReceiveHandler OnReceiveData;
    // Set by StartComm: what about the opened port will slow the link down and how to fix it
    // (a USB adapter's latency timer that could not be lowered); empty when nothing is.
    std::string OpenWarning;

    // Opens CommName at BaudRate(), 8N1, no flow control, DTR and RTS off, and starts reading.
    // Throws ECommOpenError with a message naming the port and the cause.
    virtual void StartComm() = 0;
    // Closes the port; nothing happens when it is not open. Safe from any thread, except the
    // component's own I/O thread (from inside OnReceiveData).
    virtual void StopComm() = 0;
    // Copies the bytes and writes them in the background. False when not open or length is 0.
    virtual bool WriteCommData(const std::uint8_t *bytes, std::size_t length) = 0;
    // The current rate; a change takes effect at once on an open port.
    virtual std::int32_t BaudRate() const = 0;
    virtual void SetBaudRate(std::int32_t rate) = 0;
};

} // namespace qx715
