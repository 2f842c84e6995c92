// Reads a debug.log back into frames: what was sent and received, when, and whether its checks
// hold. For `qx715 trace`, which service engineers use to find flaky cables, and for the
// command line's look at the first answers of a job.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx715 {

// tkLink: the link opened or closed; tkNote: one of the tool's notes (a refused rate, an error,
// a warning), which belongs to no exchange.
enum class TTraceKind { tkSent, tkReceived, tkLink, tkNote };

struct TTraceFrame {
    TTraceKind Kind = TTraceKind::tkSent;
    std::string Time;    // "14:03:59.123"
    std::int64_t Ms = 0; // milliseconds on a running scale, for gaps
    std::string Text;    // link lines and notes: "OPEN /dev/ttyUSB0"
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

// The same a line at a time, for a trace of any length: each frame goes to onFrame as soon as
// the lines after it show that it is whole, and only the frame being read is held.
class TTraceDecoder {
public:
    explicit TTraceDecoder(std::function<void(TTraceFrame &&)> onFrame);
    ~TTraceDecoder();
    TTraceDecoder(const TTraceDecoder &) = delete;
    TTraceDecoder &operator=(const TTraceDecoder &) = delete;

    void Line(const std::string &line); // one line, without its CR LF
    void End();                         // after the last line: the frame still held goes out
    int Unrecognised() const;
    int NoiseBytes() const;
    // Lines so far that were a trace's (a header with its time stamp).
    std::size_t Recognised() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qx715
