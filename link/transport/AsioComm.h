// The serial-port component on Asio: 8N1, no flow control, DTR and RTS off. One back-end per
// platform, each in its own file with its own state:
//   AsioCommPosix.cpp  the job's thread reads the port itself, waiting inside a blocking read
//                      that a stop ends with a signal (SerialReadWait.h), the last stretch
//                      before a deadline in ppoll beside a wake-up pipe; an I/O thread runs
//                      only while writes are queued.
//   AsioCommWin.cpp    an I/O thread reads the port all the time and queues the chunks for
//                      the job's thread; it also finishes the writes.
// On both, a write goes out from the caller's thread where the port takes it at once, and
// what it does not take is finished by the I/O thread, in order.
#pragma once

#include "link/transport/Comm.h"

#include <memory>

namespace qx715 {

struct TCommCore;

class TAsioComm final : public TComm {
public:
    TAsioComm();
    ~TAsioComm() override;
    TAsioComm(const TAsioComm &) = delete;
    TAsioComm &operator=(const TAsioComm &) = delete;

    void StartComm() override;
    void StopComm() override;
    bool WriteCommData(const std::uint8_t *bytes, std::size_t length) override;
    std::size_t ReadCommData(std::uint8_t *buffer, std::size_t size,
                             TLinkClock::time_point deadline) override;
    std::int32_t BaudRate() const override;
    void SetBaudRate(std::int32_t rate) override;
    bool RateSupported(std::int32_t rate) override;

private:
    struct TImpl; // the platform's back-end, a TCommCore
    std::unique_ptr<TImpl> FImpl;
    TCommCore &Core() const;
};

} // namespace qx715
