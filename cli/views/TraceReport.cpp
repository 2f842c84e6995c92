// The listing of a decoded trace and its footer.
#include "cli/views/TraceReport.h"

#include "cli/views/ProgressFormat.h"
#include "link/trace/TraceWords.h"
#include "station/text/DisplayText.h"

#include <cstdio>

namespace qx715::cli {

namespace {

// The first failed check names the frame: after a bad header the other flags are not looked at,
// and an incomplete frame is not also reported for its payload.
std::string CheckText(const TTraceFrame &f) {
    if (!f.HeaderOk)
        return "BAD header check";
    if (!f.Complete)
        return "incomplete";
    if (!f.PayloadOk)
        return "BAD payload check";
    return "checks ok";
}

// Link and note lines return early, so their text keeps its full length; a sent or received frame
// goes through the fixed buffer, where snprintf cuts whatever runs past 159 characters.
std::string FrameLine(const TTraceFrame &f) {
    if (f.Kind == TTraceKind::tkLink)
        return f.Time + "  --  " + f.Text;
    if (f.Kind == TTraceKind::tkNote)
        return f.Time + "  !!  " + f.Text;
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

TTracePrinter::TTracePrinter(std::ostream &out) : FOut(out) {}

// Clearing FRequestOpen makes a second call harmless: a request ended by a link line is not
// counted again by the next request or by Footer.
void TTracePrinter::CloseRequest() {
    if (FRequestOpen && !FAnswered)
        ++FUnanswered;
    FRequestOpen = false;
}

void TTracePrinter::Frame(const TTraceFrame &f) {
    std::string line = Printable(FrameLine(f));
    if (f.Kind == TTraceKind::tkNote) {
        // Belongs to no exchange: the request before it may still get its answer.
    } else if (f.Kind == TTraceKind::tkLink) {
        // A prefix test. The flag is never cleared again, so one such link line drops the answer
        // figures from the footer for the whole trace.
        if (f.Text.rfind(TRACE_UDP_OPENED, 0) == 0)
            FUdp = true;
        CloseRequest();
    } else if (f.Kind == TTraceKind::tkSent) {
        ++FSent;
        // Must run before FRequest is overwritten, or the request still waiting would go
        // uncounted.
        CloseRequest();
        // Compared with the last sent frame only, whatever was received between: A, A, A counts
        // two repeats, A, B, A none.
        if (FHavePrevious && FPreviousSent == f.Bytes) {
            ++FRepeats;
            line += "  (repeat)";
        }
        FPreviousSent = f.Bytes;
        FHavePrevious = true;
        FRequest = {f.Ms, f.Command, f.Address, f.Time};
        FRequestOpen = true;
        FAnswered = false;
    } else {
        ++FReceived;
        // A damaged answer leaves the request open, so a later valid frame can still answer it;
        // further frames after the answer get no gap.
        if (FRequestOpen && !FAnswered && Valid(f)) {
            FAnswered = true;
            const std::int64_t gap = f.Ms - FRequest.Ms;
            line += "  +" + std::to_string(gap) + " ms";
            // FLongest starts at -1, so a gap of 0 ms still counts as answered; of equal gaps the
            // earliest request is kept. Sent at 1000 and answered at 1012 gives "+12 ms".
            if (gap > FLongest) {
                FLongest = gap;
                FLongestRequest = FRequest;
            }
        }
    }
    if (!Valid(f) && (f.Kind == TTraceKind::tkSent || f.Kind == TTraceKind::tkReceived))
        ++FBad;
    FOut << line << '\n';
}

// Call it once, after the last Frame: no later frame closes the final request, so it is closed
// here before the figures are written.
void TTracePrinter::Footer(int unrecognised, int noiseBytes) {
    if (!FUdp)
        CloseRequest();
    FOut << "---\n";
    FOut << "frames: " << FSent << " sent, " << FReceived << " received";
    if (FBad > 0)
        FOut << ", " << FBad << " with bad checks";
    FOut << '\n';
    if (noiseBytes > 0)
        FOut << "noise: " << noiseBytes << " received bytes outside any answer\n";
    FOut << "repeats of the same request: " << FRepeats << '\n';
    if (FUdp) {
        FOut << "answers: not in the trace (UDP traces hold only what was sent)\n";
    } else {
        if (FLongest >= 0) {
            char where[96];
            std::snprintf(where, sizeof where, " (%s at 0x%08X, sent %s)",
                          CommandName(FLongestRequest.Command).c_str(),
                          static_cast<unsigned>(FLongestRequest.Address),
                          FLongestRequest.Time.c_str());
            FOut << "longest gap between a request and its answer: " << FLongest << " ms" << where
                 << '\n';
        } else {
            FOut << "longest gap between a request and its answer: none answered\n";
        }
        FOut << "requests without an answer: " << FUnanswered << '\n';
    }
    if (unrecognised > 0)
        FOut << "lines not understood: " << unrecognised << '\n';
}

void PrintTrace(std::ostream &out, const TTraceDecoded &trace) {
    TTracePrinter printer(out);
    for (const TTraceFrame &f : trace.Frames)
        printer.Frame(f);
    printer.Footer(trace.Unrecognised, trace.NoiseBytes);
}

} // namespace qx715::cli
