// The timestamp that ends every header line of the trace.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace qx715 {

// " yy-mm-dd hh:nn:ss zzz " of the current local time.
std::string TraceTimestamp();
// The same for a moment that has passed.
std::string TraceTimestampAt(std::chrono::system_clock::time_point at);
// The length of every timestamp.
constexpr std::size_t TRACE_TIMESTAMP_SIZE = 23;
// The same written at out (TRACE_TIMESTAMP_SIZE bytes), for text put together in place.
void PutTraceTimestampAt(char *out, std::chrono::system_clock::time_point at);

} // namespace qx715
