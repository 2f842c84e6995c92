// The words a user reads at the end of a run; scripts should use the exit status instead.
#include "cli/views/Summary.h"

#include "cli/views/ProgressFormat.h"
#include "link/protocol/CommTypes.h"
#include "station/DisplayText.h"
#include "station/ExitStatus.h"

#include <algorithm>
#include <cstdio>

namespace qx715::cli {

namespace {

std::string Seconds(const TPortRow &row) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", row.Seconds(row.Ended));
    return text;
}

} // namespace

std::string FailureText(const TPortRow &row) {
    std::string text = row.ErrorText.empty() ? "job failed" : Printable(row.ErrorText);
    // A failure without an error code of its own is named by what failed underneath; a code
    // of 0 would read as success.
    if (row.Code != ERR_NONE)
        text += " (" + ErrorCodeName(row.Code) + ", code " + std::to_string(row.Code) + ")";
    else if (row.CauseKind == TCauseKind::ckNetwork)
        text += " (network error)";
    else if (row.CauseKind == TCauseKind::ckFile)
        text += " (file error)";
    else
        text += " (error)";
    return text;
}

void PrintFailure(std::ostream &err, const TPortRow &row) {
    err << "qx715: " << Printable(row.Label) << ": failed: " << FailureText(row) << '\n';
    if (!row.Hint.empty())
        err << "qx715: " << Printable(row.Label) << ": " << Printable(row.Hint) << '\n';
}

void PrintSuccess(std::ostream &out, const TPortRow &row) {
    out << Printable(row.Label) << ": done, " << FormatBytes(row.BytesSent) << " in "
        << Seconds(row) << " s\n";
}

void PrintSummaryTable(std::ostream &out, const std::vector<TPortRow> &rows) {
    struct TLine {
        std::string Cells[6];
    };
    std::vector<TLine> lines{{{"PORT", "RESULT", "BYTES", "SECONDS", "RETRIES", "ERROR"}}};
    std::vector<std::string> failed;
    for (const TPortRow &row : rows) {
        const bool ok = row.State == TRowState::rsDone;
        if (!ok)
            failed.push_back(Printable(row.Label));
        lines.push_back({{Printable(row.Label),
                          ok ? "ok" : "FAILED (exit " + std::to_string(row.ExitStatus) + ")",
                          std::to_string(row.BytesSent), Seconds(row), std::to_string(row.Retries),
                          ok ? "" : FailureText(row)}});
    }
    std::size_t widths[6] = {};
    for (const TLine &line : lines)
        for (int c = 0; c < 6; ++c)
            widths[c] = std::max(widths[c], DisplayWidth(line.Cells[c]));
    for (const TLine &line : lines) {
        std::string text;
        for (int c = 0; c < 6; ++c) {
            text += c < 5 ? PadToWidth(line.Cells[c], widths[c] + 2) : line.Cells[c];
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out << text << '\n';
    }
    out << rows.size() - failed.size() << " of " << rows.size() << " succeeded";
    if (!failed.empty()) {
        out << "; failed:";
        for (const std::string &label : failed)
            out << ' ' << label;
    }
    out << '\n';
}

} // namespace qx715::cli
