// The station as JSON Lines: a device appeared, its job's events, its result, a device gone,
// the summary; one object per line.
#include "ExitStatus.h"
#include "ProgressFormat.h"
#include "Reporters.h"
#include "StationViews.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace qx715::cli {

namespace {

using json = nlohmann::ordered_json;

// Turns each station event into one JSON object on its own line, flushed at once so a reader at
// the other end of a pipe sees it without delay. The slot handlers start from Base, add their own
// fields and hand the object to Emit; Finish builds its summary without Base because it belongs to
// no single slot. Keys come out in the order they are added. The state kept between calls is
// FTenths, which Started resets and Progress advances to thin out the progress lines.
void Emit(std::ostream &out, const json &object) {
    // The indent of -1 keeps the object on one line. The replace handler substitutes invalid
    // UTF-8, where the default one would throw, so a name with stray bytes still gets its line.
    out << object.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

json Base(const char *event, const TStationSlot &slot) {
    return json{{"event", event}, {"adapter", slot.Adapter}, {"port", slot.Path}};
}

std::string HexText(const std::vector<std::uint8_t> &bytes) {
    // The high half of each byte comes first and both digits are written: 0x0A becomes "0a".
    static const char *digits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

class TStationJsonView : public TStationView {
public:
    TStationJsonView(std::ostream &out, TStationViewOptions options)
        : FOut(out), FOptions(std::move(options)) {}

    void Appeared(const TStationSlot &slot) override { Emit(FOut, Base("appeared", slot)); }
    void Gone(const TStationSlot &slot) override { Emit(FOut, Base("gone", slot)); }
    void Started(const TStationSlot &slot) override {
        // From 0, the first progress line needs TenthReached to return at least 1.
        FTenths[slot.Index] = 0;
        json object = Base("start", slot);
        object["job"] = FOptions.JobName;
        object["trace"] = slot.Row.TracePath;
        Emit(FOut, object);
    }
    void Progress(const TStationSlot &slot) override {
        const int tenth = TenthReached(slot.Row);
        // This is a reference into the map, so assigning to it below records the tenth. Results of
        // 3, 3 and 4 give two lines, and a jump from 2 to 5 gives one.
        int &last = FTenths[slot.Index];
        if (tenth <= last)
            return;
        last = tenth;
        json object = Base("progress", slot);
        object["done"] = slot.Row.Done;
        object["total"] = slot.Row.Total;
        object["percent"] = Percent(slot.Row.Done, slot.Row.Total);
        Emit(FOut, object);
    }
    void Retry(const TStationSlot &slot, std::uint16_t command, std::uint32_t address,
               int attempt) override {
        json object = Base("retry", slot);
        object["command"] = CommandName(command);
        object["address"] = address;
        object["attempt"] = attempt;
        Emit(FOut, object);
    }
    void Ended(const TStationSlot &slot) override {
        // StartJob sets the trace path, so an empty one means the device never got a job, whatever
        // its state.
        const bool job = !slot.Row.TracePath.empty();
        const bool ok = slot.State == TSlotState::ssDone;
        json object = Base(job ? (ok ? "done" : "failed") : "no_job", slot);
        object["result"] = SlotResultText(slot);
        if (job) {
            // A successful job carries the error keys too, with 0 and empty text, so readers find
            // the same keys on success and failure. Only trace_error is left out when there is
            // none.
            object["error_code"] = ok ? 0 : slot.Row.Code;
            object["error_text"] = ok ? "" : slot.Row.ErrorText;
            object["error_name"] = ok ? "" : ErrorCodeName(slot.Row.Code);
            object["bytes"] = slot.Row.BytesSent;
            object["seconds"] = RoundedSeconds(slot.Row.Seconds(slot.Row.Ended));
            object["retries"] = slot.Row.Retries;
            object["exit_status"] = slot.Row.ExitStatus;
            object["device_answer"] = HexText(slot.DeviceAnswer);
            object["trace"] = slot.Row.SavedTrace();
            if (!slot.Row.TraceError.empty())
                object["trace_error"] = slot.Row.TraceError;
        } else if (!slot.DeviceAnswer.empty()) {
            // A device without a job may still have answered the probe. The key is absent here
            // when it did not, while a job's object then holds an empty string.
            object["device_answer"] = HexText(slot.DeviceAnswer);
        }
        Emit(FOut, object);
    }
    void Finish(const std::vector<const TStationSlot *> &slots, const TStationTally &tally,
                const std::string &retryLine) override {
        json failed = json::array();
        // A port that failed with several devices is listed once, at its first failure. It stays
        // listed even if a later device succeeded there, so this list can hold ports that the
        // retry line leaves out.
        std::set<std::string> listed;
        for (const TStationSlot *slot : slots)
            if ((slot->JobFailed() || slot->State == TSlotState::ssOpenFailed) &&
                listed.insert(slot->Path).second)
                failed.push_back(slot->Path);
        // A negative rate means it is too early to tell and is written as null, which keeps it
        // apart from a real rate of 0.
        json object{{"event", "summary"},
                    {"done", tally.Done},
                    {"failed", tally.Failed},
                    {"not_instrument", tally.NotInstrument},
                    {"per_hour", tally.PerHour < 0 ? json() : json(tally.PerHour)},
                    {"failed_ports", failed}};
        if (!retryLine.empty())
            object["retry"] = retryLine;
        Emit(FOut, object);
    }

private:
    // Held by reference, so the stream must outlive the view.
    std::ostream &FOut;
    TStationViewOptions FOptions;
    std::map<std::size_t, int> FTenths;
};

} // namespace

std::unique_ptr<TStationView> MakeStationJsonView(std::ostream &out, std::ostream &,
                                                  TStationViewOptions options) {
    return std::make_unique<TStationJsonView>(out, std::move(options));
}

} // namespace qx715::cli
