// The serial link.
#include "link/transport/SerialTransport.h"

#include "link/trace/Trace.h"

#include <algorithm>
#include <cstring>

namespace qx715 {

TSerialTransport::TSerialTransport(TComm &comm, TTraceSink &trace,
                                   const std::atomic<bool> &cancelled)
    : FComm(comm), FTrace(trace), FCancelled(cancelled) {}

void TSerialTransport::Open(const TLinkSettings &settings, std::int32_t rate) {
    FComm.CommName = settings.PortName;
    FComm.SetBaudRate(rate);
    FComm.StartComm();
}

void TSerialTransport::Close() {
    // What came behind the last answer still belongs in this job's trace.
    std::uint8_t rest[2048];
    while (Receive(rest, sizeof rest, TLinkClock::time_point{}) > 0) {
    }
    FlushTrace();
    FComm.StopComm();
}

namespace {

TDumpHead ReceiveHead(std::chrono::system_clock::time_point at) {
    return {TRACE_RECEIVE_PREFIX, TRACE_RECEIVE_SUFFIX, at};
}

} // namespace

void TSerialTransport::TraceChunk(const std::uint8_t *bytes, std::size_t length) {
    if (!FTrace.Tracing())
        return;
    // Only the bytes and the time are kept now; the text comes after the next request.
    if (FPending.capacity() == 0) {
        FPending.reserve(64);
        FPendingBytes.reserve(RX_BUFFER_SIZE);
    }
    const auto at = std::chrono::system_clock::now();
    FPending.push_back({FTrace.HoldTrace(DumpEntrySize(ReceiveHead(at), length)), at,
                        FPendingBytes.size(), length});
    FPendingBytes.insert(FPendingBytes.end(), bytes, bytes + length);
}

void TSerialTransport::FlushTrace() {
    for (const TPendingChunk &chunk : FPending) {
        // One text for every entry: after the first, no block allocates for its trace here.
        FEntryText.clear();
        AppendDumpEntry(FEntryText, ReceiveHead(chunk.At), FPendingBytes.data() + chunk.Offset,
                        chunk.Length);
        FTrace.FillTrace(chunk.Slot, FEntryText);
    }
    FPending.clear();
    FPendingBytes.clear();
}

void TSerialTransport::Send(const std::uint8_t *frame, std::size_t length) {
    // A port that is not open takes nothing; the attempt then runs into its time-out.
    (void)FComm.WriteCommData(frame, length);
}

std::size_t TSerialTransport::Receive(std::uint8_t *buffer, std::size_t size,
                                      TLinkClock::time_point deadline) {
    if (FCancelled)
        return 0;
    // The chunk as the port delivered it; the reads of the port are at most this size.
    const std::size_t n = FComm.ReadCommData(buffer, std::min<std::size_t>(size, 2048), deadline);
    if (n > 0)
        TraceChunk(buffer, n);
    return n;
}

void TSerialTransport::Cancel() {
    FComm.StopComm();
}

} // namespace qx715
