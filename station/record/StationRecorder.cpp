// A station slot as a row of the log, and the log's outages.
#include "station/record/StationRecorder.h"

#include "link/protocol/CommTypes.h"
#include "station/text/DisplayText.h"

namespace qx715 {

namespace {

// While the log cannot take its rows, it is tried again this often.
constexpr auto RETRY_GAP = std::chrono::seconds(1);

} // namespace

TStationRecorder::TStationRecorder(const TStationSetup &setup, TStationView &view,
                                   std::ostream &err)
    : FSetup(setup), FView(view), FErr(err), FIds(setup.Station) {
    if (FSetup.Log)
        FWriter.emplace(*FSetup.Log);
    if (FSetup.Log && !FSetup.Db.empty()) {
        TDbSenderSettings settings;
        settings.LogPath = FSetup.Log->Path();
        settings.Connection = FSetup.Db;
        FSender = std::make_unique<TDbSender>(settings);
    }
}

void TStationRecorder::Log(const TStationSlot &slot) {
    if (!FWriter)
        return;
    const bool job = !slot.Row.TracePath.empty();
    TStationRecord record;
    record.Time = IsoLocalTime(std::chrono::system_clock::now());
    record.LocalTime = SpreadsheetTime(record.Time);
    record.Station = FSetup.Station;
    record.Port = slot.Path;
#ifdef _WIN32
    // The port field holds the COM name; the registry's device name tells the adapter's driver.
    record.Adapter = slot.Device.empty() ? slot.Adapter : slot.Device;
#else
    record.Adapter = slot.Adapter;
#endif
    record.DeviceAnswer = slot.DeviceAnswer;
    record.Job = FSetup.JobName;
    record.File = FSetup.FileName;
    record.Size = FSetup.FileSize;
    record.Sha256 = FSetup.FileSha256;
    record.Result = OutcomeLogWord(slot.Outcome());
    record.Id = FIds.Next();
    if (job) {
        record.ErrorCode = slot.Row.State == TRowState::rsDone ? 0 : slot.Row.Code;
        record.ErrorText = slot.Row.State == TRowState::rsDone ? "" : slot.Row.ErrorText;
        record.Bytes = slot.Row.BytesSent;
        record.Seconds = slot.Row.Seconds(slot.Row.Ended);
        record.Retries = slot.Row.Retries;
        record.Resends = slot.Row.Resends;
        // Only a trace this job saved: a name of one never written would send people to
        // another job's trace, or to none.
        record.Trace = slot.Row.SavedTrace();
        record.TraceError = slot.Row.TraceError;
    } else {
        record.ErrorText = slot.State == TSlotState::ssHeld ? HoldLogText(slot.Hold) : slot.Detail;
        // The code a job on a port that will not open ends with: the same cause, one code.
        if (slot.State == TSlotState::ssOpenFailed)
            record.ErrorCode = ERR_OPEN_PORT;
    }
    Written(FWriter->Add(record));
}

void TStationRecorder::ShowDbNotes() {
    if (FSender)
        for (const TStationWarning &warning : FSender->TakeWarnings())
            FView.Warn(FErr, warning);
}

void TStationRecorder::FinishDb() {
    if (!FSender)
        return;
    FSender->Wake();
    const std::size_t unsent = FSender->Finish();
    ShowDbNotes();
    if (unsent == 0)
        return;
    TStationWarning warning;
    warning.Kind = TStationWarningKind::swDbUnsent;
    warning.Subject = FSender->ShownConnection();
    warning.Path = FSetup.Log->Path();
    warning.Count = unsent;
    FView.Warn(FErr, warning);
}

void TStationRecorder::NewRun(const std::string &why) {
    if (!FWriter)
        return;
    TStationRecord record;
    record.Time = IsoLocalTime(std::chrono::system_clock::now());
    record.LocalTime = SpreadsheetTime(record.Time);
    record.Station = FSetup.Station;
    record.Job = FSetup.JobName;
    record.File = FSetup.FileName;
    record.Size = FSetup.FileSize;
    record.Sha256 = FSetup.FileSha256;
    record.Result = NEW_RUN_RESULT;
    record.ErrorText = why;
    record.Id = FIds.Next();
    Written(FWriter->Add(record));
}

void TStationRecorder::Written(const TAppendProblem &problem) {
    // The CSV is the database's spool: whatever it took now is the sender's to send.
    if (FSender && problem.empty())
        FSender->Wake();
    TStationWarning warning;
    warning.Subject = FSetup.Log->Path();
    if (!problem.empty() && !FFailing) {
        // Once per outage: a full disk would otherwise fill the screen.
        FFailing = true;
        FNextRetry = TClock::now() + RETRY_GAP;
        warning.Kind = TStationWarningKind::swLogFailing;
        warning.Detail = problem.Text;
        warning.Cause = problem.Cause;
        FView.Warn(FErr, warning);
    } else if (problem.empty() && FFailing) {
        FFailing = false;
        warning.Kind = TStationWarningKind::swLogWritten;
        FView.Warn(FErr, warning);
    }
}

bool TStationRecorder::Retry() {
    if (Kept() == 0 || TClock::now() < FNextRetry)
        return false;
    FNextRetry = TClock::now() + RETRY_GAP;
    Written(FWriter->Retry());
    return Kept() == 0;
}

void TStationRecorder::LastTry() {
    if (Kept() > 0)
        Written(FWriter->Retry());
}

void TStationRecorder::TellKept() {
    if (Kept() == 0)
        return;
    TStationWarning warning;
    warning.Kind = TStationWarningKind::swLogRowsLost;
    warning.Subject = FSetup.Log->Path();
    warning.Count = Kept();
    // The rows as the log would hold them, for whoever completes the log by hand.
    for (const std::string &line : FWriter->Kept())
        warning.Detail += line;
    FView.Warn(FErr, warning);
}

} // namespace qx715
