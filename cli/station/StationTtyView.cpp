// The station on a terminal: a row per device (the running ones and the latest results) and the
// tally below them, redrawn in place at most ten times a second, never wider or taller than the
// terminal.
#include "DisplayText.h"
#include "StationRowText.h"
#include "StationViews.h"
#include "Summary.h"

#include <algorithm>
#include <cstdint>

namespace qx715::cli {

namespace {

constexpr auto MIN_REDRAW_GAP = std::chrono::milliseconds(100);
// A day of plugging would fill any screen: older results scroll off, running rows stay.
constexpr std::size_t MAX_FINISHED_ROWS = 16;

class TStationTtyView : public TStationView {
public:
    TStationTtyView(std::ostream &out, TStationViewOptions options)
        : FOut(out), FOptions(std::move(options)) {}

    void Appeared(const TStationSlot &) override { FDirty = true; }
    void Gone(const TStationSlot &) override { FDirty = true; }
    void Started(const TStationSlot &) override { FDirty = true; }
    void Progress(const TStationSlot &) override { FDirty = true; }
    void Retry(const TStationSlot &, std::uint16_t, std::uint32_t, int) override { FDirty = true; }
    void Ended(const TStationSlot &) override { FDirty = true; }

    void Tick(const std::vector<const TStationSlot *> &slots, const TStationTally &tally) override {
        const TClock::time_point now = FOptions.Now();
        const bool resized = FOptions.Columns && FOptions.Columns() != FDrawnWidth;
        if ((FDirty || resized || tally.Running > 0 || FDrawn == 0) &&
            now - FLastDraw >= MIN_REDRAW_GAP)
            Draw(slots, tally, now);
    }

    void Note(std::ostream &err, const std::string &line) override {
        if (FDrawn > 0)
            FOut << "\x1b[" << FDrawn << "A\r\x1b[J";
        FOut << std::flush;
        err << line << '\n' << std::flush;
        FDrawn = 0;
        FDrawnWidths.clear();
        FDirty = true;
    }

    void Finish(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
                const std::string &retryLine) override {
        Draw(slots, tally, FOptions.Now());
        const std::vector<TPortRow> rows = FinishedJobRows(slots);
        if (!rows.empty())
            PrintSummaryTable(FOut, rows);
        if (!retryLine.empty())
            FOut << "retry the failed ports: " << retryLine << '\n';
        FOut << std::flush;
    }

private:
    void Draw(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
              TClock::time_point now) {
        const std::size_t width = FOptions.Columns ? FOptions.Columns() : 80;
        const std::size_t height = FOptions.Rows ? FOptions.Rows() : 0;
        // The cursor's line below the picture stays free, so nothing scrolls: height - 1 lines,
        // the title only where rows fit beside it and the tally.
        const std::size_t budget = height > 0 ? height - 1 : SIZE_MAX;
        const bool title = budget >= 3;
        std::size_t hidden = 0;
        const std::vector<const TStationSlot *> shown =
            Shown(slots, budget - (title ? 2 : 1), hidden);
        const TStationRowLayout layout = LayoutStationRows(shown, width);
        const auto fit = [&](const std::string &line) {
            return width > 1 && DisplayWidth(line) >= width ? CutToWidth(line, width - 1) : line;
        };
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
        std::size_t lines = 0;
        const auto add = [&](const std::string &line) {
            frame += "\r\x1b[K" + line + "\n";
            FDrawnWidths.push_back(DisplayWidth(line));
            ++lines;
        };
        if (title)
            add(fit("waiting for " + FOptions.JobName + " instruments " + FOptions.Where +
                    " (Ctrl-C stops)"));
        for (const TStationSlot *slot : shown)
            add(StationRow(*slot, now, layout));
        if (hidden > 0)
            add(fit(std::string(1, '+').append(std::to_string(hidden)).append(" more")));
        add(fit(TallyText(tally)));
        // Rows that scrolled off the list leave nothing behind.
        frame += "\x1b[J";
        FOut << frame << std::flush;
        FDrawn = lines;
        FDrawnWidth = width;
        FLastDraw = now;
        FDirty = false;
    }

    // The slots that get a row, in slot order: the running ones first, then the newest results,
    // within room lines, one of which a "+N more" line takes when not all fit. hidden counts
    // the rest of the running and the newest results.
    static std::vector<const TStationSlot *> Shown(const std::vector<const TStationSlot *> &slots,
                                                   std::size_t room, std::size_t &hidden) {
        std::vector<const TStationSlot *> wanted, running, finished;
        for (const TStationSlot *slot : slots)
            (slot->IsOver() ? finished : running).push_back(slot);
        if (finished.size() > MAX_FINISHED_ROWS)
            finished.erase(finished.begin(), finished.end() - MAX_FINISHED_ROWS);
        const std::size_t all = running.size() + finished.size();
        if (all > room)
            room = room > 0 ? room - 1 : 0;
        for (const TStationSlot *slot : running)
            if (wanted.size() < room)
                wanted.push_back(slot);
        // The newest results, from the last one back.
        for (auto slot = finished.rbegin(); slot != finished.rend() && wanted.size() < room; ++slot)
            wanted.push_back(*slot);
        hidden = all - wanted.size();
        std::sort(wanted.begin(), wanted.end(),
                  [](const TStationSlot *a, const TStationSlot *b) { return a->Index < b->Index; });
        return wanted;
    }

    std::ostream &FOut;
    TStationViewOptions FOptions;
    bool FDirty = true;
    std::size_t FDrawn = 0;
    std::size_t FDrawnWidth = 0;
    std::vector<std::size_t> FDrawnWidths; // of each line drawn, in columns
    TClock::time_point FLastDraw{};
};

} // namespace

std::unique_ptr<TStationView> MakeStationTtyView(std::ostream &out, std::ostream &,
                                                 TStationViewOptions options) {
    return std::make_unique<TStationTtyView>(out, std::move(options));
}

} // namespace qx715::cli
