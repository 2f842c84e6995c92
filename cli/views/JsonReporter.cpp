// JSON Lines for production logs: one object per event, built with nlohmann::json.
#include "ExitStatus.h"
#include "ProgressFormat.h"
#include "Reporters.h"
#include "Summary.h"

#include <nlohmann/json.hpp>

namespace qx715::cli {

namespace {

using json = nlohmann::ordered_json;

// An indent of -1 keeps the object on one line, which is what makes the output JSON Lines. The
// flush sends each event out at once, so a reader that follows the log does not wait for a buffer
// to fill.
void Emit(std::ostream &out, const json &object) {
    // Engine texts come from the platform too; a stray byte must not end the log.
    out << object.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

// The ordered json type keeps keys in the order of insertion, so event and port lead the line and
// what a caller adds follows them.
json Base(const char *event, const TPortRow &row) {
    return json{{"event", event}, {"port", row.Label}};
}

} // namespace

TJsonReporter::TJsonReporter(std::ostream &out, std::ostream &err, TViewOptions options)
    : FOut(out), FErr(err), FOptions(std::move(options)) {}

void TJsonReporter::JobStarted(const TPortRow &row) {
    // Starting from 0 means a report below 10 % writes no event. It also clears what an earlier
    // job on the same label left behind.
    FTenths[row.Label] = 0;
    json object = Base("start", row);
    object["job"] = FOptions.JobName;
    object["trace"] = row.TracePath;
    Emit(FOut, object);
}

void TJsonReporter::JobProgress(const TPortRow &row) {
    const int tenth = TenthReached(row);
    int &last = FTenths[row.Label];
    // With 0 stored, 2600 of 10000 bytes gives tenth 2 and one event with percent 26; there is
    // none for 10 %. A report of 2900 is still tenth 2 and is dropped. An unknown total gives -1,
    // which is never above the stored value.
    if (tenth <= last)
        return;
    last = tenth;
    json object = Base("progress", row);
    object["done"] = row.Done;
    object["total"] = row.Total;
    object["percent"] = Percent(row.Done, row.Total);
    Emit(FOut, object);
}

void TJsonReporter::JobRetry(const TPortRow &row, std::uint16_t command, std::uint32_t address,
                             int attempt) {
    json object = Base("retry", row);
    object["command"] = CommandName(command);
    // The address goes out as a JSON number, so 0x1000 appears as 4096.
    object["address"] = address;
    object["attempt"] = attempt;
    Emit(FOut, object);
}

void TJsonReporter::JobEnded(const TPortRow &row) {
    const bool ok = row.State == TRowState::rsDone;
    json object = Base(ok ? "done" : "failed", row);
    // On success the four result and error fields are set to 0 or empty whatever the row holds, so
    // a reader finds the same keys in both events. Only hint and trace_error may be absent.
    object["result"] = ok ? 0 : row.Result;
    object["error_code"] = ok ? 0 : row.Code;
    object["error_text"] = ok ? "" : row.ErrorText;
    object["error_name"] = ok ? "" : ErrorCodeName(row.Code);
    if (!row.Hint.empty())
        object["hint"] = row.Hint;
    object["bytes"] = row.BytesSent;
    object["seconds"] = RoundedSeconds(row.Seconds(row.Ended));
    object["retries"] = row.Retries;
    object["exit_status"] = row.ExitStatus;
    // Only a trace the job saved; otherwise why it was not.
    object["trace"] = row.SavedTrace();
    if (!row.TraceError.empty())
        object["trace_error"] = row.TraceError;
    Emit(FOut, object);
    if (!ok)
        PrintFailure(FErr, row);
}

void TJsonReporter::Finish(const std::vector<TPortRow> &rows) {
    json failed = json::array();
    int exitStatus = 0;
    // Any row that is not rsDone counts as failed, also one that never ran. The first nonzero
    // ExitStatus in row order wins: rows that end done, 3 and 5 give succeeded 1, two failed
    // labels and exit_status 3.
    for (const TPortRow &row : rows)
        if (row.State != TRowState::rsDone) {
            failed.push_back(row.Label);
            if (exitStatus == 0)
                exitStatus = row.ExitStatus;
        }
    Emit(FOut, json{{"event", "summary"},
                    {"ports", rows.size()},
                    {"succeeded", rows.size() - failed.size()},
                    {"failed", failed},
                    {"exit_status", exitStatus}});
}

} // namespace qx715::cli
