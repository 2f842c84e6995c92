// Fuzzes the trace decoder of `qx715 trace`: any file a user hands it, cut or damaged, is
// read and printed without fault, and it never finds more requests than the file has send
// lines.
//
// Input: the bytes of a debug.log.
#include "cli/views/TraceReport.h"
#include "link/trace/Trace.h"
#include "link/trace/TraceDecode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace qx715;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const auto lines = SplitTraceLines(bytes);
    const TTraceDecoded trace = DecodeTrace(lines);
    std::size_t sendLines = 0;
    for (const std::string &line : lines)
        sendLines += line.rfind(TRACE_SEND_PREFIX, 0) == 0;
    std::size_t sent = 0;
    for (const TTraceFrame &frame : trace.Frames)
        sent += frame.Kind == TTraceKind::tkSent;
    if (sent > sendLines)
        std::abort();
    std::ostringstream out;
    cli::PrintTrace(out, trace);
    return 0;
}
