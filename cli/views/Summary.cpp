// The words a user reads at the end of a run; scripts should use the exit status instead.
#include "cli/views/Summary.h"

#include "cli/views/ProgressFormat.h"
#include "link/protocol/CommTypes.h"
#include "station/rules/ExitStatus.h"
#include "station/text/DisplayText.h"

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

namespace {

// Shorter than this a by-id name no longer tells adapters apart.
constexpr std::size_t READABLE_PORT_WIDTH = 16;
// Only the narrowest terminals cut a name further.
constexpr std::size_t LEAST_PORT_WIDTH = 4;
constexpr std::size_t GAP = 2;
constexpr std::size_t ERROR_INDENT = 2;

// The text in lines of at most width columns, broken at spaces; a word longer than a line is
// broken where the line ends.
std::vector<std::string> Wrapped(const std::string &text, std::size_t width) {
    std::vector<std::string> lines(1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        start = end + 1;
        for (;;) {
            const std::size_t used = DisplayWidth(lines.back());
            const std::size_t need = DisplayWidth(word) + (used > 0 ? 1 : 0);
            if (used + need <= width) {
                lines.back() += (used > 0 ? " " : "") + word;
                break;
            }
            if (used > 0) {
                lines.emplace_back();
                continue;
            }
            // Longer than a whole line: its start fills this one.
            const std::string head = CutToWidth(word, width);
            if (head.empty()) {
                lines.back() = word;
                break;
            }
            lines.back() = head;
            word.erase(0, head.size());
            lines.emplace_back();
        }
    }
    return lines;
}

} // namespace

void PrintSummaryTable(std::ostream &out, const std::vector<TPortRow> &rows, std::size_t columns) {
    enum { cPort, cResult, cBytes, cSeconds, cRetries, cResends, cError, cCount };
    struct TLine {
        std::string Cells[cCount];
    };
    std::vector<TLine> lines{
        {{"PORT", "RESULT", "BYTES", "SECONDS", "RETRIES", "RESENDS", "ERROR"}}};
    std::vector<std::string> failed;
    for (const TPortRow &row : rows) {
        const bool ok = row.State == TRowState::rsDone;
        if (!ok)
            failed.push_back(Printable(row.Label));
        lines.push_back({{Printable(row.Label),
                          ok ? "ok" : "FAILED (exit " + std::to_string(row.ExitStatus) + ")",
                          std::to_string(row.BytesSent), Seconds(row), std::to_string(row.Retries),
                          std::to_string(row.Resends), ok ? "" : FailureText(row)}});
    }
    std::size_t widths[cCount] = {};
    for (const TLine &line : lines)
        for (int c = 0; c < cCount; ++c)
            widths[c] = std::max(widths[c], DisplayWidth(line.Cells[c]));
    // Within a terminal's width (its last column free, as the live rows keep it): the port
    // name is shortened first, keeping its end; an error that still does not fit goes on
    // lines of its own under its row, whole.
    const std::size_t room = columns > 0 ? columns - 1 : SIZE_MAX;
    std::size_t middle = 0; // the columns between the port and the error
    for (int c = cResult; c < cError; ++c)
        middle += widths[c] + GAP;
    const auto rowWidth = [&] { return widths[cPort] + GAP + middle + widths[cError]; };
    if (columns > 0 && rowWidth() > room) {
        const std::size_t over = rowWidth() - room;
        const std::size_t floor = std::min(widths[cPort], READABLE_PORT_WIDTH);
        widths[cPort] = std::max(floor, widths[cPort] > over ? widths[cPort] - over : 0);
    }
    const bool errorInline = columns == 0 || rowWidth() <= room;
    // Without the error: the name goes down to its least, then the row is cut.
    if (!errorInline && widths[cPort] + GAP + middle > room) {
        const std::size_t over = widths[cPort] + GAP + middle - room;
        const std::size_t floor = std::min(widths[cPort], LEAST_PORT_WIDTH);
        widths[cPort] = std::max(floor, widths[cPort] > over ? widths[cPort] - over : 0);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TLine &line = lines[i];
        std::string text = FitKeepingEnd(line.Cells[cPort], widths[cPort]) + std::string(GAP, ' ');
        for (int c = cResult; c < cError; ++c)
            text += PadToWidth(line.Cells[c], widths[c] + GAP);
        if (errorInline)
            text += line.Cells[cError];
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (DisplayWidth(text) > room)
            text = CutToWidth(text, room);
        out << text << '\n';
        if (!errorInline && i > 0 && !line.Cells[cError].empty())
            for (const std::string &piece :
                 Wrapped(line.Cells[cError], room > ERROR_INDENT ? room - ERROR_INDENT : 1))
                out << std::string(ERROR_INDENT, ' ') << piece << '\n';
    }
    std::string total = std::to_string(rows.size() - failed.size()) + " of " +
                        std::to_string(rows.size()) + " succeeded";
    if (!failed.empty()) {
        total += "; failed:";
        for (const std::string &label : failed)
            total += ' ' + label;
    }
    for (const std::string &piece : Wrapped(total, room))
        out << piece << '\n';
}

} // namespace qx715::cli
