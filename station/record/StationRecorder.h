// The station's production record: a row for each device that appeared, the rows kept while the
// log cannot take them, and what the operator is told about it. Main thread only.
#pragma once

#include "station/StationSetup.h"
#include "station/StationView.h"
#include "station/record/DbSender.h"
#include "station/record/RowId.h"
#include "station/record/StationLogWriter.h"
#include "station/rules/StationSlot.h"

#include <memory>
#include <optional>
#include <ostream>

namespace qx715 {

class TStationRecorder {
public:
    TStationRecorder(const TStationSetup &setup, TStationView &view, std::ostream &err);

    // Writes the slot's row; a row the log cannot take now is kept for later.
    void Log(const TStationSlot &slot);
    // A row without a device that marks the start of a new run of the same window (its job and
    // file, and in error_text why): the rows after it belong to the new settings.
    void NewRun(const std::string &why);
    // Tries the kept rows again once a second; true when the log has just taken them all.
    bool Retry();
    // Rows the log has not taken yet.
    std::size_t Kept() const { return FWriter ? FWriter->Kept().size() : 0; }
    // At the station's end: a last try of the kept rows.
    void LastTry();
    // After the summary: the view is told of the rows still kept, with them as the log would
    // hold them.
    void TellKept();
    // Rows of the log the database has not confirmed (0 without --db).
    std::size_t Unsent() const { return FSender ? FSender->Unsent() : 0; }
    // The database sender's words for the operator since the last call go to the view.
    void ShowDbNotes();
    // At the station's end, after the log's last try: the database's last try.
    void FinishDb();

private:
    void Written(const TAppendProblem &problem);

    const TStationSetup &FSetup;
    TStationView &FView;
    std::ostream &FErr;
    std::optional<TStationLogWriter> FWriter;
    TRowIds FIds;
    std::unique_ptr<TDbSender> FSender;
    bool FFailing = false; // since the last row that went in
    TClock::time_point FNextRetry{};
};

} // namespace qx715
