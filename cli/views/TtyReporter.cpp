// The live terminal view: one row per port, redrawn in place, at most ten times a second.
#include "DisplayText.h"
#include "ProgressFormat.h"
#include "Reporters.h"
#include "Summary.h"

#include <algorithm>
#include <thread>

namespace qx715::cli {

namespace {
constexpr auto MIN_REDRAW_GAP = std::chrono::milliseconds(100);
}

TTtyReporter::TTtyReporter(std::ostream &out, std::ostream &err, TViewOptions options)
    : FOut(out), FErr(err), FOptions(std::move(options)) {}

void TTtyReporter::Tick(const std::vector<TPortRow> &rows) {
    const TClock::time_point now = FOptions.Now();
    // The rate and time left move even without events, so a running job redraws on its own.
    const bool anyRunning = std::any_of(rows.begin(), rows.end(), [](const TPortRow &r) {
        return r.State == TRowState::rsRunning;
    });
    if ((FDirty || anyRunning) && now - FLastDraw >= MIN_REDRAW_GAP)
        Draw(rows, now);
}

void TTtyReporter::Draw(const std::vector<TPortRow> &rows, TClock::time_point now) {
    std::size_t labelWidth = 0;
    for (const TPortRow &row : rows)
        labelWidth = std::max(labelWidth, DisplayWidth(Printable(row.Label)));
    const std::size_t width = FOptions.Columns ? FOptions.Columns() : FOptions.Width;
    std::string frame;
    if (FDrawnRows > 0)
        frame += "\x1b[" + std::to_string(FDrawnRows) + "A";
    // After a resize whatever the terminal made of the old rows goes before the new ones come.
    if (FDrawnRows > 0 && width != FDrawnWidth)
        frame += "\r\x1b[J";
    for (const TPortRow &row : rows) {
        // BarRow keeps inside the width: a wrapped row would break the next redraw's cursor moves.
        frame += "\r\x1b[K" + BarRow(row, now, labelWidth, width) + "\n";
    }
    FOut << frame << std::flush;
    FDrawnRows = rows.size();
    FDrawnWidth = width;
    FLastDraw = now;
    FDirty = false;
    ++FRedraws;
}

void TTtyReporter::Note(std::ostream &err, const std::string &line) {
    // The rows go, the line (wrapped however long it is) takes their place, and the next
    // redraw puts them below it; moving up over a wrapped line would overwrite it.
    if (FDrawnRows > 0)
        FOut << "\x1b[" << FDrawnRows << "A\r\x1b[J";
    FOut << std::flush;
    err << line << '\n' << std::flush;
    FDrawnRows = 0;
    FDirty = true;
}

void TTtyReporter::Finish(const std::vector<TPortRow> &rows) {
    // The last picture keeps to the redraw limit as well.
    TClock::time_point now = FOptions.Now();
    if (FRedraws > 0 && now - FLastDraw < MIN_REDRAW_GAP) {
        std::this_thread::sleep_for(MIN_REDRAW_GAP - (now - FLastDraw));
        now = FOptions.Now();
    }
    Draw(rows, now);
    for (const TPortRow &row : rows)
        if (row.State != TRowState::rsDone)
            PrintFailure(FErr, row);
    if (FOptions.Several)
        PrintSummaryTable(FOut, rows);
    else if (!rows.empty() && rows.front().State == TRowState::rsDone)
        PrintSuccess(FOut, rows.front());
    FOut << std::flush;
    FErr << std::flush;
}

} // namespace qx715::cli
