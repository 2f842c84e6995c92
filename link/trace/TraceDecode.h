// Reads a debug.log back into frames: what was sent and received, when, and whether its checks
// hold. For `qx715 trace`, which service engineers use to find flaky cables, and for the
// command line's look at the first answers of a job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

enum class TTraceKind { tkSent, tkReceived, tkLink };

struct TTraceFrame {
    TTraceKind Kind = TTraceKind::tkSent;
    std::string Time;    // "14:03:59.123"
    std::int64_t Ms = 0; // milliseconds on a running scale, for gaps
    std::string Text;    // link lines: "OPEN /dev/ttyUSB0"
    std::uint16_t Command = 0;
    std::uint32_t Address = 0;
    std::uint16_t Length = 0; // payload length from the header
    bool HeaderOk = true;
    bool PayloadOk = true;
    bool Complete = true; // a sent frame holds all that its header announces
    std::vector<std::uint8_t> Bytes;
};

struct TTraceDecoded {
    std::vector<TTraceFrame> Frames;
    int Unrecognised = 0; // lines that are none of the trace's kinds
    int NoiseBytes = 0;   // received bytes outside any answer
};

// Splits the file's bytes at CR LF.
std::vector<std::string> SplitTraceLines(const std::string &bytes);

TTraceDecoded DecodeTrace(const std::vector<std::string> &lines);

} // namespace qx715
