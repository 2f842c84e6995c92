// The one seam between the request exchange and the two kinds of link to the instrument, a
// serial port and UDP datagrams. All calls come from the thread that runs the job, except Cancel.
#pragma once

#include "link/transport/LinkSettings.h"
#include "link/transport/LinkTime.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx715 {

// Where a link writes what it receives: the job's byte trace.
class TTraceSink {
public:
    virtual ~TTraceSink() = default;
    virtual void AddTrace(std::string_view line) = 0;
    virtual void TraceHex(const std::uint8_t *bytes, std::size_t count) = 0;
    // False while the job keeps no trace: a link then formats none.
    virtual bool Tracing() const = 0;
    // Takes the place of text (CR LF ended lines) that FillTrace writes later, so text that is
    // put together after the moment it tells of keeps its place.
    virtual std::size_t HoldTrace(std::size_t bytes) = 0;
    virtual void FillTrace(std::size_t at, std::string_view text) = 0;
};

class TTransport {
public:
    virtual ~TTransport() = default;

    // Opens the link for a job: the serial port at rate, or the UDP client to the job's peer.
    // Throws an Exception naming the cause when it cannot.
    virtual void Open(const TLinkSettings &settings, std::int32_t rate) = 0;
    virtual void Close() = 0;
    // The trace line's text when the link has opened or closed (the timestamp follows).
    virtual std::string OpenedText() const = 0;
    virtual std::string ClosedText() const = 0;
    // Set by Open: what will slow this link down and how to fix it; empty when nothing.
    virtual std::string OpenWarning() const { return {}; }

    // True for the serial link: it has a rate, and requests carry the payload check byte.
    virtual bool Serial() const = 0;
    virtual std::int32_t BaudRate() const { return 0; }
    virtual void SetBaudRate(std::int32_t rate) { (void)rate; }
    virtual bool RateSupported(std::int32_t rate) {
        (void)rate;
        return true;
    }
    // How long an attempt of an exchange with this time-out waits for its answer.
    virtual int AttemptWaitMs(int timeout) const = 0;

    // Sends one request frame. Throws on a socket error.
    virtual void Send(const std::uint8_t *frame, std::size_t length) = 0;
    // Waits until something arrives or the deadline has passed (a deadline already past only
    // takes what is there): one serial chunk, traced as received where this link traces what
    // it receives, or one datagram. Returns its length, 0 when nothing came, after a cancel, or
    // at once when the link is not open.
    virtual std::size_t Receive(std::uint8_t *buffer, std::size_t size,
                                TLinkClock::time_point deadline) = 0;
    // Writes the trace lines of what was received, whose places were taken as it came: called
    // once the next request has gone, so the turnaround does not wait for them.
    virtual void FlushTrace() {}
    // From any thread: the running job is cancelled; a wait in progress may end early.
    virtual void Cancel() = 0;
};

} // namespace qx715
