// Whether the request and answer lines go into the trace; only the benchmark's second build
// of the link leaves them out, to weigh their cost.
#pragma once

namespace qx715 {

#ifdef QX715_BENCH_NO_TRACE
constexpr bool TRACE_EXCHANGE = false;
#else
constexpr bool TRACE_EXCHANGE = true;
#endif

} // namespace qx715
