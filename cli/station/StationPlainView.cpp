// The station through a pipe: a line per thing that happens, no control characters (names from
// outside are made printable, so none can forge a line of its own).
#include "DisplayText.h"
#include "ExitStatus.h"
#include "ProgressFormat.h"
#include "StationViews.h"
#include "Summary.h"

#include <cstdio>

namespace qx715::cli {

namespace {

// Reports the station as flushed text lines, most useful where the output is not a terminal. The
// first Tick prints a greeting, each event handler here then writes one line opened by the adapter
// name, and Finish closes with the job table, the tally and the retry command. Names, paths and
// error texts go through Printable before they reach the stream. The one piece of state that
// changes is FGreeted.
class TStationPlainView : public TStationView {
public:
    TStationPlainView(std::ostream &out, TStationViewOptions options)
        : FOut(out), FOptions(std::move(options)) {}

    // The main loop calls this on every pass, so the flag limits the greeting to the first call.
    void Tick(const std::vector<const TStationSlot *> &, const TStationTally &) override {
        if (FGreeted)
            return;
        FGreeted = true;
        FOut << "waiting for " << FOptions.JobName << " instruments " << FOptions.Where
             << " (Ctrl-C stops)\n"
             << std::flush;
    }
    void Appeared(const TStationSlot &slot) override {
        FOut << Name(slot) << ": appeared (" << Printable(slot.Path) << ")\n" << std::flush;
    }
    void Gone(const TStationSlot &slot) override { FOut << Name(slot) << ": gone\n" << std::flush; }
    void Started(const TStationSlot &slot) override {
        FOut << Name(slot) << ": " << FOptions.JobName << " started, trace "
             << Printable(slot.Row.TracePath) << '\n'
             << std::flush;
    }
    void Retry(const TStationSlot &slot, std::uint16_t command, std::uint32_t address,
               int attempt) override {
        FOut << Name(slot) << ": retry " << CommandName(command) << " address " << address
             << ", attempt " << attempt << '\n'
             << std::flush;
    }
    void Ended(const TStationSlot &slot) override {
        // The line stays open until the line end at the bottom, so the result and its details
        // share one line.
        FOut << Name(slot) << ": " << Printable(SlotResultText(slot));
        // A finished job adds its size and time, and a failed or unplugged one its error text if
        // there is one. A job the operator cancelled and a device without a job show the result
        // alone.
        if (slot.State == TSlotState::ssDone) {
            // With one decimal, 12.34 seconds reads "12.3"; snprintf cuts a longer text at the
            // buffer's end.
            char seconds[16];
            std::snprintf(seconds, sizeof seconds, "%.1f", slot.Row.Seconds(slot.Row.Ended));
            FOut << ", " << FormatBytes(slot.Row.BytesSent) << " in " << seconds << " s";
        } else if ((slot.State == TSlotState::ssFailed && !slot.Cancelled) ||
                   slot.State == TSlotState::ssUnplugged) {
            if (!slot.Row.ErrorText.empty())
                FOut << ": " << Printable(slot.Row.ErrorText) << " (" << ErrorCodeNameOf(slot)
                     << ")";
        }
        FOut << '\n' << std::flush;
    }
    void Finish(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
                const std::string &retryLine) override {
        // Without a finished job the table is skipped, but the tally still prints.
        const std::vector<TPortRow> rows = FinishedJobRows(slots);
        if (!rows.empty())
            PrintSummaryTable(FOut, rows);
        FOut << TallyText(tally) << '\n';
        // RetryLine returns an empty string when no port needs another try.
        if (!retryLine.empty())
            FOut << "retry the failed ports: " << retryLine << '\n';
        FOut << std::flush;
    }

private:
    static std::string Name(const TStationSlot &slot) { return Printable(slot.Adapter); }
    static std::string ErrorCodeNameOf(const TStationSlot &slot) {
        // The number follows the name, as in "NAME, code 7", so the code can be looked up either
        // way.
        return ErrorCodeName(slot.Row.Code) + ", code " + std::to_string(slot.Row.Code);
    }

    // The caller keeps the stream alive for as long as the view.
    std::ostream &FOut;
    TStationViewOptions FOptions;
    bool FGreeted = false;
};

} // namespace

std::unique_ptr<TStationView> MakeStationPlainView(std::ostream &out, std::ostream &,
                                                   TStationViewOptions options) {
    return std::make_unique<TStationPlainView>(out, std::move(options));
}

} // namespace qx715::cli
