// Plain lines for logs and pipes. A fixed list: start, each new tenth, retries, the result; a
// station: the waiting line, each device appearing and going, its job's start, retries and
// result, the tally.
#include "cli/station/StationWords.h"
#include "cli/views/JobViews.h"
#include "cli/views/ProgressFormat.h"
#include "cli/views/Summary.h"
#include "station/rules/ExitStatus.h"
#include "station/text/DisplayText.h"

#include <cstdio>

namespace qx715::cli {

namespace {

class TPlainView : public TStationView {
public:
    TPlainView(std::ostream &out, std::ostream &err, TJobViewOptions options)
        : FOut(out), FErr(err), FOptions(std::move(options)) {}

    void Warn(std::ostream &err, const TStationWarning &warning) override {
        err << WarningText(warning) << '\n' << std::flush;
    }

    // The condition groups as Station or Quiet, so either alone gives pnNone.
    TProgressNeed ProgressNeed() const override {
        // The station's lines say nothing of progress; a quiet list neither.
        return FOptions.Station || FOptions.Quiet ? TProgressNeed::pnNone : TProgressNeed::pnTenths;
    }
    bool Ticks() const override { return false; }

    void Tick(const std::vector<const TStationSlot *> &, const TStationTally &) override {
        if (!FOptions.Station || FGreeted)
            return;
        FGreeted = true;
        FOut << "waiting for " << FOptions.JobName << " instruments " << FOptions.Where
             << " (Ctrl-C stops)\n"
             << std::flush;
    }
    void Appeared(const TStationSlot &slot) override {
        if (FOptions.Station)
            FOut << Name(slot) << ": appeared (" << Printable(slot.Path) << ")\n" << std::flush;
    }
    void Gone(const TStationSlot &slot) override {
        if (FOptions.Station)
            FOut << Name(slot) << ": gone\n" << std::flush;
    }
    void Started(const TStationSlot &slot) override {
        FTenths.Started(slot.Index);
        if (FOptions.Quiet)
            return;
        FOut << Name(slot) << ": " << FOptions.JobName << " started";
        if (FOptions.Station)
            FOut << ", trace " << Printable(slot.Row.TracePath);
        FOut << '\n' << std::flush;
    }
    void Progress(const TStationSlot &slot) override {
        const TPortRow &row = slot.Row;
        if (!FTenths.Passed(slot.Index, row) || FOptions.Quiet)
            return;
        FOut << Name(slot) << ": " << TenthReached(row) * 10 << "% (" << row.Done << " of "
             << row.Total << " bytes)\n"
             << std::flush;
    }
    void Retry(const TStationSlot &slot, const TJobRetry &retry) override {
        if (!FOptions.Quiet)
            FOut << Name(slot) << ": " << RetryText(retry) << '\n' << std::flush;
    }
    void Ended(const TStationSlot &slot) override {
        if (FOptions.Station)
            StationEnded(slot);
        else if (slot.Row.State == TRowState::rsDone)
            PrintSuccess(FOut, slot.Row);
        else
            PrintFailure(FErr, slot.Row);
        FOut << std::flush;
        FErr << std::flush;
    }
    void Finish(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
                const std::string &retryLine) override {
        const std::vector<TPortRow> rows = JobRows(slots, FOptions);
        if (FOptions.Station ? !rows.empty() : FOptions.Several)
            PrintSummaryTable(FOut, rows);
        if (FOptions.Station)
            FOut << TallyText(tally) << '\n';
        if (!retryLine.empty())
            (FOptions.Quiet ? FErr : FOut) << "retry the failed ports: " << retryLine << '\n';
        FOut << std::flush;
        FErr << std::flush;
    }

private:
    static std::string Name(const TStationSlot &slot) { return Printable(slot.Adapter); }

    void StationEnded(const TStationSlot &slot) {
        FOut << Name(slot) << ": " << Printable(SlotResultText(slot));
        if (slot.State == TSlotState::ssDone) {
            char seconds[16];
            std::snprintf(seconds, sizeof seconds, "%.1f", slot.Row.Seconds(slot.Row.Ended));
            FOut << ", " << FormatBytes(slot.Row.BytesSent) << " in " << seconds << " s";
        } else if ((slot.State == TSlotState::ssFailed && !slot.Cancelled) ||
                   slot.State == TSlotState::ssUnplugged) {
            if (!slot.Row.ErrorText.empty())
                FOut << ": " << FailureText(slot.Row);
        }
        FOut << '\n';
        if (slot.State != TSlotState::ssDone && !slot.Row.Hint.empty())
            FOut << Name(slot) << ": " << Printable(slot.Row.Hint) << '\n';
    }

    std::ostream &FOut;
    std::ostream &FErr;
    TJobViewOptions FOptions;
    TTenths FTenths;
    bool FGreeted = false;
};

} // namespace

// Both streams are held by reference and must live as long as the view returned here.
std::unique_ptr<TStationView> MakePlainView(std::ostream &out, std::ostream &err,
                                            TJobViewOptions options) {
    return std::make_unique<TPlainView>(out, err, std::move(options));
}

} // namespace qx715::cli
