// JSON Lines for production logs: one object per event, built with nlohmann::json. A fixed
// list: start, progress at most every 10 %, retry, done or failed, summary. A station also:
// appeared, gone, the result of a device that got no job, and its tally in the summary.
#include "cli/station/StationWords.h"
#include "cli/views/JobViews.h"
#include "cli/views/ProgressFormat.h"
#include "cli/views/Summary.h"
#include "link/protocol/CommTypes.h"
#include "station/rules/ExitStatus.h"
#include "station/text/HexText.h"
#include "station/text/JsonLine.h"

#include <nlohmann/json.hpp>

#include <set>

namespace qx715::cli {

namespace {

using json = nlohmann::ordered_json;

// Writes each station or list event as one JSON object on its own line. The callbacks start an
// object with Base, add their fields and pass it to Emit, the one place that writes to FOut.
// FOptions.Station decides the shape: a station names adapter and port and also reports devices
// coming and going, while a fixed list names the port by its label. Started has to come before a
// job's Progress calls, because it resets the tenths that Progress is filtered by.
class TJsonView : public TStationView {
public:
    // Both streams are held by reference and must outlive the view. FErr is used for the failure
    // text of a fixed list; warnings bring their own stream.
    TJsonView(std::ostream &out, std::ostream &err, TJobViewOptions options)
        : FOut(out), FErr(err), FOptions(std::move(options)) {}

    // Warnings go out as plain words on the stream given, never as an event, so the JSON output
    // holds nothing but objects.
    void Warn(std::ostream &err, const TStationWarning &warning) override {
        err << WarningText(warning) << '\n' << std::flush;
    }

    // Progress drops everything but a newly reached tenth, so finer reports would not change the
    // output.
    TProgressNeed ProgressNeed() const override { return TProgressNeed::pnTenths; }
    // Nothing here is redrawn with time, and Tick is not overridden.
    bool Ticks() const override { return false; }

    void Appeared(const TStationSlot &slot) override {
        if (FOptions.Station)
            Emit(Base("appeared", slot));
    }
    void Gone(const TStationSlot &slot) override {
        if (FOptions.Station)
            Emit(Base("gone", slot));
    }
    void Started(const TStationSlot &slot) override {
        // Sets the slot's last shown tenth back to 0, so that a further job under the same index
        // reports its tenths afresh.
        FTenths.Started(slot.Index);
        json object = Base("start", slot);
        object["job"] = FOptions.JobName;
        // The path planned for the trace; whether it was really saved is told by the closing
        // event.
        object["trace"] = slot.Row.TracePath;
        Emit(object);
    }
    void Progress(const TStationSlot &slot) override {
        // With a total of 1000, done at 150 and then 180 both lie in tenth 1, so just the first
        // gives an event.
        if (!FTenths.Passed(slot.Index, slot.Row))
            return;
        json object = Base("progress", slot);
        object["done"] = slot.Row.Done;
        object["total"] = slot.Row.Total;
        object["percent"] = Percent(slot.Row.Done, slot.Row.Total);
        Emit(object);
    }
    void Retry(const TStationSlot &slot, const TJobRetry &retry) override {
        // A block sent again on purpose gets its own event name, so that a reader counting "retry"
        // events does not count it.
        json object = Base(retry.OnPurpose ? "resend" : "retry", slot);
        object["command"] = CommandName(retry.Command);
        object["address"] = retry.Address;
        object["attempt"] = retry.Attempt;
        Emit(object);
    }
    void Ended(const TStationSlot &slot) override {
        if (FOptions.Station)
            StationEnded(slot);
        else
            ListEnded(slot.Row);
    }
    void Finish(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
                const std::string &retryLine) override {
        if (FOptions.Station)
            StationSummary(slots, tally, retryLine);
        else
            ListSummary(JobRows(slots, FOptions));
    }

private:
    // Flushed after each event, so a program reading through a pipe gets it at once and not when a
    // buffer fills.
    void Emit(const json &object) { FOut << JsonLine(object) << '\n' << std::flush; }
    // A list's events name the port as it was typed; a station's, the adapter and its port.
    json Base(const char *event, const TStationSlot &slot) const {
        // ordered_json keeps keys in the order they are added: "event" leads each line, then the
        // port fields, then what the caller adds.
        if (!FOptions.Station)
            return json{{"event", event}, {"port", slot.Row.Label}};
        return json{{"event", event}, {"adapter", slot.Adapter}, {"port", slot.Path}};
    }

    void ListEnded(const TPortRow &row) {
        // Any state other than rsDone is reported as failed.
        const bool ok = row.State == TRowState::rsDone;
        json object{{"event", ok ? "done" : "failed"}, {"port", row.Label}};
        // On success the result and error fields are set to 0 or empty whatever the row holds, so
        // these keys are present in both events. Hint and trace_error appear only when there is
        // something to say.
        object["result"] = ok ? 0 : row.Result;
        object["error_code"] = ok ? 0 : row.Code;
        object["error_text"] = ok ? "" : row.ErrorText;
        object["error_name"] = ok ? "" : ErrorCodeName(row.Code);
        if (!row.Hint.empty())
            object["hint"] = row.Hint;
        object["bytes"] = row.BytesSent;
        object["seconds"] = RoundedSeconds(row.Seconds(row.Ended));
        object["retries"] = row.Retries;
        object["resends"] = row.Resends;
        object["exit_status"] = row.ExitStatus;
        // Only a trace the job saved; otherwise why it was not.
        object["trace"] = row.SavedTrace();
        if (!row.TraceError.empty())
            object["trace_error"] = row.TraceError;
        Emit(object);
        // A failure is also told in words on the error stream, after its event is out.
        if (!ok)
            PrintFailure(FErr, row);
    }

    void StationEnded(const TStationSlot &slot) {
        // A trace path is the sign that a job was started on the device; without one the event is
        // "no_job", even when the port could not be opened.
        const bool job = !slot.Row.TracePath.empty();
        const bool ok = slot.State == TSlotState::ssDone;
        json object = Base(job ? (ok ? "done" : "failed") : "no_job", slot);
        // Text here, whereas a fixed list's "result" is a number.
        object["result"] = SlotResultText(slot);
        if (job) {
            object["error_code"] = ok ? 0 : slot.Row.Code;
            object["error_text"] = ok ? "" : slot.Row.ErrorText;
            object["error_name"] = ok ? "" : ErrorCodeName(slot.Row.Code);
            object["bytes"] = slot.Row.BytesSent;
            object["seconds"] = RoundedSeconds(slot.Row.Seconds(slot.Row.Ended));
            object["retries"] = slot.Row.Retries;
            object["resends"] = slot.Row.Resends;
            object["exit_status"] = slot.Row.ExitStatus;
            // A job's event has this key even when the answer is empty; a device without a job
            // gets it only when it answered.
            object["device_answer"] = HexText(slot.DeviceAnswer);
            object["trace"] = slot.Row.SavedTrace();
            if (!slot.Row.TraceError.empty())
                object["trace_error"] = slot.Row.TraceError;
        } else {
            if (slot.State == TSlotState::ssOpenFailed)
                object["error_code"] = ERR_OPEN_PORT; // as the log and a job on it say
            if (!slot.DeviceAnswer.empty())
                object["device_answer"] = HexText(slot.DeviceAnswer);
        }
        Emit(object);
    }

    void ListSummary(const std::vector<TPortRow> &rows) {
        // Made an array explicitly: a default json value is null, so a run without failures would
        // print null instead of [].
        json failed = json::array();
        int exitStatus = 0;
        for (const TPortRow &row : rows)
            if (row.State != TRowState::rsDone) {
                failed.push_back(row.Label);
                // The first failed row with a nonzero status decides: failures with 3 and then 2
                // give 3.
                if (exitStatus == 0)
                    exitStatus = row.ExitStatus;
            }
        Emit(json{{"event", "summary"},
                  {"ports", rows.size()},
                  {"succeeded", rows.size() - failed.size()},
                  {"failed", failed},
                  {"exit_status", exitStatus}});
    }

    void StationSummary(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
                        const std::string &retryLine) {
        json failed = json::array();
        // Paths already listed. The insert comes after the failure test, so only failed slots
        // enter a path, and a port that failed twice is listed once.
        std::set<std::string> listed;
        for (const TStationSlot *slot : slots)
            if ((slot->JobFailed() || slot->State == TSlotState::ssOpenFailed) &&
                listed.insert(slot->Path).second)
                failed.push_back(slot->Path);
        // A negative PerHour means there is no rate to give; it is written as null, so the key is
        // there either way.
        json object{{"event", "summary"},
                    {"done", tally.Done},
                    {"failed", tally.Failed},
                    {"not_instrument", tally.NotInstrument},
                    {"per_hour", tally.PerHour < 0 ? json() : json(tally.PerHour)},
                    {"failed_ports", failed}};
        // The retry command and the unsent rows are added only when there are some, so a reader
        // must expect these keys to be missing.
        if (!retryLine.empty())
            object["retry"] = retryLine;
        if (tally.DbUnsent > 0)
            object["db_unsent"] = tally.DbUnsent;
        Emit(object);
    }

    std::ostream &FOut;
    std::ostream &FErr;
    TJobViewOptions FOptions;
    // Kept by slot index, the same key in Started and Progress.
    TTenths FTenths;
};

} // namespace

std::unique_ptr<TStationView> MakeJsonView(std::ostream &out, std::ostream &err,
                                           TJobViewOptions options) {
    return std::make_unique<TJsonView>(out, err, std::move(options));
}

} // namespace qx715::cli
