// The station on a terminal: a row per device (the running ones and the latest results) and the
// tally below them, redrawn in place at most ten times a second.
#include "StationRowText.h"
#include "StationView.h"
#include "Summary.h"

#include <algorithm>

namespace qx715::cli {

namespace {

constexpr auto MIN_REDRAW_GAP = std::chrono::milliseconds(100);
// A day of plugging would fill any screen: older results scroll off, running rows stay.
constexpr std::size_t MAX_ROWS = 16;
constexpr std::size_t MAX_ADAPTER_WIDTH = 44;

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
        if ((FDirty || tally.Running > 0 || FDrawn == 0) && now - FLastDraw >= MIN_REDRAW_GAP)
            Draw(slots, tally, now);
    }

    void Note(std::ostream &err, const std::string &line) override {
        if (FDrawn > 0)
            FOut << "\x1b[" << FDrawn << "A\r\x1b[J";
        FOut << std::flush;
        err << line << '\n' << std::flush;
        FDrawn = 0;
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
        std::vector<const TStationSlot *> shown;
        std::size_t finished = 0;
        // Newest first, so the latest results are the ones kept.
        for (std::size_t i = slots.size(); i-- > 0;) {
            if (slots[i]->IsOver() && finished++ >= MAX_ROWS)
                continue;
            shown.push_back(slots[i]);
        }
        std::reverse(shown.begin(), shown.end());
        std::size_t adapterWidth = 7;
        for (const TStationSlot *slot : shown)
            adapterWidth = std::max(adapterWidth, slot->Adapter.size());
        adapterWidth = std::min(adapterWidth, MAX_ADAPTER_WIDTH);
        const std::size_t width = FOptions.Columns ? FOptions.Columns() : 80;
        std::string frame;
        if (FDrawn > 0)
            frame += "\x1b[" + std::to_string(FDrawn) + "A";
        std::string title = "waiting for " + FOptions.JobName + " instruments (Ctrl-C stops)";
        if (title.size() >= width)
            title.resize(width - 1);
        frame += "\r\x1b[K" + title + "\n";
        for (const TStationSlot *slot : shown)
            frame += "\r\x1b[K" + StationRow(*slot, now, adapterWidth, width) + "\n";
        std::string tallyLine = TallyText(tally);
        if (tallyLine.size() >= width)
            tallyLine.resize(width - 1);
        frame += "\r\x1b[K" + tallyLine + "\n";
        // Rows that scrolled off the list leave nothing behind.
        frame += "\x1b[J";
        FOut << frame << std::flush;
        FDrawn = shown.size() + 2;
        FLastDraw = now;
        FDirty = false;
    }

    std::ostream &FOut;
    TStationViewOptions FOptions;
    bool FDirty = true;
    std::size_t FDrawn = 0;
    TClock::time_point FLastDraw{};
};

} // namespace

std::unique_ptr<TStationView> MakeStationTtyView(std::ostream &out, std::ostream &,
                                                 TStationViewOptions options) {
    return std::make_unique<TStationTtyView>(out, std::move(options));
}

} // namespace qx715::cli
