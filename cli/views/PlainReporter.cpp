// Plain progress lines for logs and pipes: start, each new tenth, retries, result.
#include "DisplayText.h"
#include "ProgressFormat.h"
#include "Reporters.h"
#include "Summary.h"

#include <cstdio>

namespace qx715::cli {

int TenthReached(const TPortRow &row) {
    // The -1 lies below the 0 that JobStarted stores, so with an unknown total no progress is
    // shown.
    if (row.Total <= 0)
        return -1;
    // Both divisions round down, so 10 is reached only when the whole total is done: 999 of 1000
    // bytes is 99 % and gives 9.
    return Percent(row.Done, row.Total) / 10;
}

TPlainReporter::TPlainReporter(std::ostream &out, std::ostream &err, TViewOptions options)
    : FOut(out), FErr(err), FOptions(std::move(options)) {}

void TPlainReporter::JobStarted(const TPortRow &row) {
    FTenths[row.Label] = 0;
    if (FOptions.Quiet)
        return;
    FOut << Printable(row.Label) << ": " << FOptions.JobName << " started\n" << std::flush;
}

void TPlainReporter::JobProgress(const TPortRow &row) {
    const int tenth = TenthReached(row);
    int &last = FTenths[row.Label];
    // A jump over several tenths prints one line, with the tenth rounded down: 370 of 1000 after
    // 10 % prints 30% (370 of 1000 bytes).
    if (tenth <= last)
        return;
    last = tenth;
    if (FOptions.Quiet)
        return;
    FOut << Printable(row.Label) << ": " << tenth * 10 << "% (" << row.Done << " of " << row.Total
         << " bytes)\n"
         << std::flush;
}

void TPlainReporter::JobRetry(const TPortRow &row, std::uint16_t command, std::uint32_t address,
                              int attempt) {
    if (FOptions.Quiet)
        return;
    char where[16];
    // Eight digits with 0x and the closing null take 11 of the 16 bytes.
    std::snprintf(where, sizeof where, "0x%08X", static_cast<unsigned>(address));
    FOut << Printable(row.Label) << ": retry " << CommandName(command) << " at " << where
         << ", attempt " << attempt << '\n'
         << std::flush;
}

// Quiet is not asked here: the result is shown in either case, success on FOut and failure on
// FErr.
void TPlainReporter::JobEnded(const TPortRow &row) {
    if (row.State == TRowState::rsDone)
        PrintSuccess(FOut, row);
    else
        PrintFailure(FErr, row);
    FOut << std::flush;
    FErr << std::flush;
}

void TPlainReporter::Finish(const std::vector<TPortRow> &rows) {
    if (FOptions.Several)
        PrintSummaryTable(FOut, rows);
    FOut << std::flush;
}

} // namespace qx715::cli
