// The window's one door to the station's core: checks the operator's choice and builds the job
// and the station's setup as the command line does, runs the station on a thread of its own, and
// hands what the station's view hears to the GUI thread, a batch at a time.
#pragma once

#include "ui/station/StationChoice.h"
#include "ui/station/StationRow.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx715 {
class TPortWatcher;
class TStationView;
} // namespace qx715

// Whether the file is the approved one (TStationChoice::ApprovedSha256), as the file line says.
enum class TFileApproval {
    faNotChecked,  // no approved hash named
    faApproved,    // its SHA-256 is the approved one
    faNotApproved, // it has another: the station will not start
    faBadHash,     // the approved hash is no SHA-256 (64 hex digits)
};
// The file as the settings strip shows it; Problem (in Chinese, the system's words in
// ProblemDetail) when it cannot be read.
struct TStationFileFacts {
    QString Name;
    std::uint64_t Size = 0;
    QString Sha256; // 64 lowercase hex digits
    QString Problem;
    QString ProblemDetail;
    TFileApproval Approval = TFileApproval::faNotChecked;
};
// approvedSha256: the approved hash as given (either case); empty: not checked.
TStationFileFacts DescribeStationFile(const QString &path, const QString &approvedSha256 = {});

// The checked job and setup, ready to run; opaque outside the bridge.
struct TStationPlan;

struct TStationCheck {
    QString Problem; // in the operator's words; empty when the station may start
    QString Detail;  // the system's own words (English), for a tooltip or a box's details
    std::shared_ptr<TStationPlan> Plan;
    QString Sha256; // of the file the plan sends
};
// The core's station plan, as the command line makes it: the file (and its approved hash), the
// rate, the log opened, the trace folder made and written to, the watched folder. Nothing is
// watched or probed yet.
TStationCheck CheckStationChoice(const TStationChoice &choice);

class TStationBridge : public QObject {
    Q_OBJECT
public:
    explicit TStationBridge(QObject *parent = nullptr);
    // A station still running is cancelled and waited for.
    ~TStationBridge() override;

    // GUI thread. Runs the plan until End; Finished comes then. newRunWhy: this run follows
    // another of the window with other settings, and the log's row that opens it says why.
    void Start(std::shared_ptr<TStationPlan> plan, const std::string &newRunWhy = {});
    // No new job starts; the running ones end as they would, or are cancelled. Stopped comes
    // once none runs; the station then waits for Resume or End. Returns at once.
    void Stop(bool cancel);
    // After Stopped: the station goes on, with the instruments that came meanwhile.
    void Resume();
    // The running jobs are cancelled. Returns at once.
    void Cancel();
    // The station ends once nothing runs; Finished comes then. Returns at once.
    void End();
    bool Running() const { return FThread.joinable(); }

    // What the station calls, on its own thread; a test may call it on any one thread.
    qx715::TStationView &View();
    // What reports the watched ports to the runs started from now on; empty: the system's.
    void SetPortWatcher(std::function<std::unique_ptr<qx715::TPortWatcher>()> make);

signals:
    // GUI thread, at most every FLUSH_GAP: the rows that changed since the last batch, each in
    // its latest state, in the order they appeared.
    void RowsChanged(const QList<TStationRow> &rows);
    void CountChanged(const TStationCount &count);
    // A line for 提示, in the operator's words; detail: the system's own (English), or empty.
    void NoteAdded(const QString &line, const QString &detail);
    // After Stop (the latest one): no job runs any more.
    void Stopped();
    // The station has ended; its exit status as the command line's would be.
    void Finished(int exitStatus);

private:
    class TView;
    friend class TView;

    // Station thread: a batch is due.
    void Post();
    void FlushSoon();
    void Flush();

    std::unique_ptr<TView> FView;
    std::mutex FLock; // guards the batch
    std::map<std::size_t, TStationRow> FRows;
    std::unique_ptr<TStationCount> FCount;
    struct TStationNote {
        QString Text;
        QString Detail;
    };
    std::vector<TStationNote> FNotes;
    unsigned FStoppedAt = 0; // the stop the station last said it has come to
    bool FPosted = false;
    QElapsedTimer FSinceFlush; // GUI thread

    std::shared_ptr<TStationPlan> FPlan; // with the station's event queue
    std::function<std::unique_ptr<qx715::TPortWatcher>()> FMakeWatcher;
    std::thread FThread;
    unsigned FStops = 0;     // GUI thread: Stop calls, so that a late Stopped is known as such
    unsigned FStopsTold = 0; // GUI thread
};
