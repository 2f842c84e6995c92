// The live terminal view, redrawn in place at most ten times a second. A fixed list: a bar row
// per port. A station: the waiting line, a row per device (as many as the terminal's height
// holds: the running ones, the failures, the latest results) and the tally, never taller than
// the terminal.
#include "cli/station/StationWords.h"
#include "cli/views/JobViews.h"
#include "cli/views/ProgressFormat.h"
#include "cli/views/StationRowText.h"
#include "cli/views/Summary.h"
#include "station/text/DisplayText.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace qx715::cli {

namespace {

constexpr auto MIN_REDRAW_GAP = std::chrono::milliseconds(100);

// A result the operator must act on: a job that did not end well, a port that would not open.
bool NeedsOperator(const TStationSlot &slot) {
    return slot.JobFailed() || slot.State == TSlotState::ssOpenFailed;
}

class TTtyView : public TStationView {
public:
    TTtyView(std::ostream &out, std::ostream &err, TJobViewOptions options)
        : FOut(out), FErr(err), FOptions(std::move(options)) {}

    void Appeared(const TStationSlot &) override { FDirty = true; }
    void Gone(const TStationSlot &) override { FDirty = true; }
    void Started(const TStationSlot &) override { FDirty = true; }
    void Progress(const TStationSlot &) override { FDirty = true; }
    void Retry(const TStationSlot &, const TJobRetry &) override { FDirty = true; }
    void Ended(const TStationSlot &) override { FDirty = true; }

    void Tick(const std::vector<const TStationSlot *> &slots, const TStationTally &tally) override {
        const TClock::time_point now = FOptions.Now();
        // The rate and time left move even without events, so a running job redraws on its own.
        const bool running = std::any_of(slots.begin(), slots.end(), [](const TStationSlot *s) {
            return s->State == TSlotState::ssProbing || s->State == TSlotState::ssRunning;
        });
        const bool resized = FDrawnWidth != 0 && FOptions.Columns() != FDrawnWidth;
        // The station's waiting line shows at once; a list's rows wait for its jobs.
        const bool first = FOptions.Station && FRedraws == 0;
        if ((FDirty || resized || running || first) && now - FLastDraw >= MIN_REDRAW_GAP)
            Draw(slots, tally, now);
    }

    void Warn(std::ostream &err, const TStationWarning &warning) override {
        const std::string line =
            FOptions.Station ? WarningLine(warning, FOptions.Columns()) : WarningText(warning);
        // The rows go, the line (wrapped however long it is) takes their place, and the next
        // redraw puts them below it; moving up over a wrapped line would overwrite it.
        if (!FDrawnWidths.empty())
            FOut << "\x1b[" << FDrawnWidths.size() << "A\r\x1b[J";
        FOut << std::flush;
        err << line << '\n' << std::flush;
        FDrawnWidths.clear();
        FDirty = true;
    }

    void Finish(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
                const std::string &retryLine) override {
        // The last picture keeps to the redraw limit as well.
        TClock::time_point now = FOptions.Now();
        if (!FOptions.Station && FRedraws > 0 && now - FLastDraw < MIN_REDRAW_GAP) {
            std::this_thread::sleep_for(MIN_REDRAW_GAP - (now - FLastDraw));
            now = FOptions.Now();
        }
        Draw(slots, tally, now);
        const std::vector<TPortRow> rows = JobRows(slots, FOptions);
        if (!FOptions.Station)
            for (const TPortRow &row : rows)
                if (row.State != TRowState::rsDone)
                    PrintFailure(FErr, row);
        if (FOptions.Station ? !rows.empty() : FOptions.Several)
            PrintSummaryTable(FOut, rows, FOptions.Columns());
        else if (!rows.empty() && rows.front().State == TRowState::rsDone)
            PrintSuccess(FOut, rows.front());
        if (!retryLine.empty())
            FOut << "retry the failed ports: " << retryLine << '\n';
        FOut << std::flush;
        FErr << std::flush;
    }

    int Redraws() const { return FRedraws; }

private:
    std::vector<std::string> Lines(const std::vector<const TStationSlot *> &slots,
                                   const TStationTally &tally, TClock::time_point now,
                                   std::size_t width) const {
        std::vector<std::string> lines;
        if (!FOptions.Station) {
            std::size_t labelWidth = 0;
            for (const TStationSlot *slot : slots)
                labelWidth = std::max(labelWidth, DisplayWidth(Printable(slot->Row.Label)));
            // BarRow keeps inside the width: a wrapped row would break the next redraw.
            for (const TStationSlot *slot : slots)
                lines.push_back(BarRow(slot->Row, now, labelWidth, width));
            return lines;
        }
        const std::size_t height = FOptions.Rows();
        // The cursor's line below the picture stays free, so nothing scrolls: height - 1 lines,
        // the title only where rows fit beside it and the tally.
        const std::size_t budget = height > 0 ? height - 1 : SIZE_MAX;
        const bool title = budget >= 3;
        std::size_t hidden = 0, hiddenFailures = 0;
        const std::vector<const TStationSlot *> shown =
            Shown(slots, budget - (title ? 2 : 1), hidden, hiddenFailures);
        const TStationRowLayout layout = LayoutStationRows(shown, width);
        const auto fit = [&](const std::string &line) {
            return width > 1 && DisplayWidth(line) >= width ? CutToWidth(line, width - 1) : line;
        };
        if (title)
            lines.push_back(fit(!tally.MissingFolder.empty()
                                    ? "waiting for " + Printable(tally.MissingFolder) +
                                          " to appear (Ctrl-C stops)"
                                    : "waiting for " + FOptions.JobName + " instruments " +
                                          FOptions.Where + " (Ctrl-C stops)"));
        for (const TStationSlot *slot : shown)
            lines.push_back(StationRow(*slot, now, layout));
        if (hidden > 0) {
            // Appended, not added: GCC 12 at -O3 takes "+" + text for an overlapping copy.
            std::string more = std::string(1, '+').append(std::to_string(hidden)).append(" more");
            if (hiddenFailures > 0)
                more.append(" (").append(std::to_string(hiddenFailures)).append(" failed)");
            lines.push_back(fit(more));
        }
        lines.push_back(fit(TallyText(tally)));
        return lines;
    }

    void Draw(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
              TClock::time_point now) {
        const std::size_t width = FOptions.Columns();
        std::string frame;
        // After a narrowing a terminal that rewraps its lines holds the old rows on more lines
        // than were drawn; the cursor goes up over all of them, and they go.
        std::size_t up = 0;
        for (const std::size_t drawn : FDrawnWidths)
            up += width > 0 && width != FDrawnWidth && drawn > width ? (drawn + width - 1) / width
                                                                     : 1;
        if (up > 0)
            frame += "\x1b[" + std::to_string(up) + "A";
        if (up > 0 && width != FDrawnWidth)
            frame += "\r\x1b[J";
        FDrawnWidths.clear();
        for (const std::string &line : Lines(slots, tally, now, width)) {
            frame += "\r\x1b[K" + line + "\n";
            FDrawnWidths.push_back(DisplayWidth(line));
        }
        // Rows that scrolled off the station's list leave nothing behind.
        if (FOptions.Station)
            frame += "\x1b[J";
        FOut << frame << std::flush;
        FDrawnWidth = width;
        FLastDraw = now;
        FDirty = false;
        ++FRedraws;
    }

    // The slots that get a row, in slot order, within room lines, one of which a "+N more" line
    // takes when not all fit: the running ones first, then the failures, newest first, then
    // the other results, newest first, so that a failure never scrolls off for a success.
    // hidden counts every slot without a row, hiddenFailures the failures among them.
    static std::vector<const TStationSlot *> Shown(const std::vector<const TStationSlot *> &slots,
                                                   std::size_t room, std::size_t &hidden,
                                                   std::size_t &hiddenFailures) {
        std::vector<const TStationSlot *> running, failures, others;
        for (const TStationSlot *slot : slots)
            (!slot->IsOver() ? running : NeedsOperator(*slot) ? failures : others).push_back(slot);
        if (slots.size() > room)
            room = room > 0 ? room - 1 : 0;
        std::vector<const TStationSlot *> wanted;
        for (const TStationSlot *slot : running)
            if (wanted.size() < room)
                wanted.push_back(slot);
        const std::size_t beforeFailures = wanted.size();
        for (auto slot = failures.rbegin(); slot != failures.rend() && wanted.size() < room; ++slot)
            wanted.push_back(*slot);
        hiddenFailures = failures.size() - (wanted.size() - beforeFailures);
        for (auto slot = others.rbegin(); slot != others.rend() && wanted.size() < room; ++slot)
            wanted.push_back(*slot);
        hidden = slots.size() - wanted.size();
        std::sort(wanted.begin(), wanted.end(),
                  [](const TStationSlot *a, const TStationSlot *b) { return a->Index < b->Index; });
        return wanted;
    }

    std::ostream &FOut;
    std::ostream &FErr;
    TJobViewOptions FOptions;
    bool FDirty = true;
    std::size_t FDrawnWidth = 0;
    std::vector<std::size_t> FDrawnWidths; // of each line drawn, in columns
    TClock::time_point FLastDraw{};
    int FRedraws = 0;
};

} // namespace

std::unique_ptr<TStationView> MakeTtyView(std::ostream &out, std::ostream &err,
                                          TJobViewOptions options) {
    return std::make_unique<TTtyView>(out, err, std::move(options));
}

} // namespace qx715::cli
