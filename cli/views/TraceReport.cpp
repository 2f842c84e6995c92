// The listing of a decoded trace and its footer.
#include "TraceReport.h"

#include "ProgressFormat.h"
#include "TraceWords.h"

#include <cstdio>

namespace qx715::cli {

namespace {

std::string CheckText(const TTraceFrame &f) {
    if (!f.HeaderOk)
        return "BAD header check";
    if (!f.Complete)
        return "incomplete";
    if (!f.PayloadOk)
        return "BAD payload check";
    return "checks ok";
}

std::string FrameLine(const TTraceFrame &f) {
    if (f.Kind == TTraceKind::tkLink)
        return f.Time + "  --  " + f.Text;
    char text[160];
    std::snprintf(text, sizeof text, "%s  %s  %-17s  addr 0x%08X  len %4u  %s", f.Time.c_str(),
                  f.Kind == TTraceKind::tkSent ? "TX" : "RX", CommandName(f.Command).c_str(),
                  static_cast<unsigned>(f.Address), static_cast<unsigned>(f.Length),
                  CheckText(f).c_str());
    return text;
}

bool Valid(const TTraceFrame &f) {
    return f.HeaderOk && f.PayloadOk && f.Complete;
}

} // namespace

void PrintTrace(std::ostream &out, const TTraceDecoded &trace) {
    int sent = 0, received = 0, bad = 0, repeats = 0, unanswered = 0;
    bool udp = false;
    std::int64_t longest = -1;
    const TTraceFrame *longestRequest = nullptr;
    const TTraceFrame *request = nullptr; // the last request, while it waits for its answer
    const TTraceFrame *previousSent = nullptr;
    bool answered = false;
    const auto closeRequest = [&] {
        if (request && !answered)
            ++unanswered;
        request = nullptr;
    };
    for (const TTraceFrame &f : trace.Frames) {
        std::string line = FrameLine(f);
        if (f.Kind == TTraceKind::tkLink) {
            if (f.Text.rfind(TRACE_UDP_OPENED, 0) == 0)
                udp = true;
            closeRequest();
        } else if (f.Kind == TTraceKind::tkSent) {
            ++sent;
            closeRequest();
            if (previousSent && previousSent->Bytes == f.Bytes) {
                ++repeats;
                line += "  (repeat)";
            }
            previousSent = &f;
            request = &f;
            answered = false;
        } else {
            ++received;
            if (request && !answered && Valid(f)) {
                answered = true;
                const std::int64_t gap = f.Ms - request->Ms;
                line += "  +" + std::to_string(gap) + " ms";
                if (gap > longest) {
                    longest = gap;
                    longestRequest = request;
                }
            }
        }
        if (!Valid(f) && f.Kind != TTraceKind::tkLink)
            ++bad;
        out << line << '\n';
    }
    if (!udp)
        closeRequest();

    out << "---\n";
    out << "frames: " << sent << " sent, " << received << " received";
    if (bad > 0)
        out << ", " << bad << " with bad checks";
    out << '\n';
    if (trace.NoiseBytes > 0)
        out << "noise: " << trace.NoiseBytes << " received bytes outside any answer\n";
    out << "repeats of the same request: " << repeats << '\n';
    if (udp) {
        out << "answers: not in the trace (UDP traces hold only what was sent)\n";
    } else {
        if (longestRequest) {
            char where[96];
            std::snprintf(where, sizeof where, " (%s at 0x%08X, sent %s)",
                          CommandName(longestRequest->Command).c_str(),
                          static_cast<unsigned>(longestRequest->Address),
                          longestRequest->Time.c_str());
            out << "longest gap between a request and its answer: " << longest << " ms" << where
                << '\n';
        } else {
            out << "longest gap between a request and its answer: none answered\n";
        }
        out << "requests without an answer: " << unanswered << '\n';
    }
    if (trace.Unrecognised > 0)
        out << "lines not understood: " << trace.Unrecognised << '\n';
}

} // namespace qx715::cli
