// The listing of a decoded trace for `qx715 trace`.
#pragma once

#include "link/trace/TraceDecode.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qx715::cli {

// One line per frame as the frames come, then the footer: frames, repeats of the same request,
// the longest gap between a request and its answer, requests left without an answer. Holds
// only the figures and the last request, whatever the trace's length. Port names in link lines
// are made printable.
class TTracePrinter {
public:
    explicit TTracePrinter(std::ostream &out);
    void Frame(const TTraceFrame &frame);
    void Footer(int unrecognised, int noiseBytes);

private:
    struct TRequest {
        std::int64_t Ms = 0;
        std::uint16_t Command = 0;
        std::uint32_t Address = 0;
        std::string Time;
    };
    void CloseRequest();

    std::ostream &FOut;
    int FSent = 0, FReceived = 0, FBad = 0, FRepeats = 0, FUnanswered = 0;
    bool FUdp = false;
    std::int64_t FLongest = -1;
    TRequest FLongestRequest;
    TRequest FRequest; // the last request, while it waits for its answer
    bool FRequestOpen = false;
    bool FAnswered = false;
    std::vector<std::uint8_t> FPreviousSent;
    bool FHavePrevious = false;
};

// The whole decoded trace through a printer.
void PrintTrace(std::ostream &out, const TTraceDecoded &trace);

} // namespace qx715::cli
