// The sender's thread: the spool machine's steps carried out against the log and the database.
#include "station/record/DbSender.h"

#include "station/record/ConnectionText.h"
#include "station/record/SendOutcome.h"
#include "station/record/SpoolFile.h"
#include "station/record/SpoolMachine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace qx715 {

namespace {

// The SQLSTATE goes in brackets before the message, and is left out when the error has none.
std::string ErrorText(const TDbError &error) {
    return (error.State.empty() ? "" : "[" + error.State + "] ") + error.Message;
}

} // namespace

// Shared by the station's threads and the sender's. FLock guards FWoken, FFinishAsked, FOver and
// FNotes; FUnsent is atomic, and the two const members are read without a lock. FSettings must
// stay declared before FShownConnection, which is built from it after the argument has been moved
// away.
struct TDbSender::TState {
    explicit TState(TDbSenderSettings settings)
        : FSettings(std::move(settings)), FShownConnection(MaskedConnection(FSettings.Connection)) {
    }
    void Run();
    void Note(TStationWarningKind kind, std::string detail = {}, std::size_t count = 0,
              std::string path = {}) {
        TStationWarning warning;
        warning.Kind = kind;
        warning.Subject = FShownConnection;
        warning.Detail = std::move(detail);
        warning.Count = count;
        warning.Path = std::move(path);
        std::lock_guard lock(FLock);
        FNotes.push_back(std::move(warning));
    }

    const TDbSenderSettings FSettings;
    const std::string FShownConnection;
    std::atomic<std::size_t> FUnsent{0};
    std::mutex FLock;
    std::condition_variable FWake;
    // Starts true so that Run reads the log in its first round without waiting for a Wake.
    bool FWoken = true;
    bool FFinishAsked = false;
    bool FOver = false; // the thread has ended its work
    std::vector<TStationWarning> FNotes;
};

TDbSender::TDbSender(TDbSenderSettings settings)
    : FState(std::make_shared<TState>(std::move(settings))) {
    // Before the thread: the first tally shows what an earlier run left unsent.
    std::size_t skipped = 0;
    const std::string &log = FState->FSettings.LogPath;
    const std::string text = ReadLogFrom(log, 0);
    const std::size_t from = ResumeOffset(text, ReadSpoolMark(SpoolMarkPath(log)));
    FState->FUnsent = SpoolRows(text, from, skipped).size();
    // The lambda holds its own shared_ptr, so the state lives until the thread ends even if the
    // TDbSender is gone by then.
    FThread = std::thread([state = FState] {
        state->Run();
        {
            std::lock_guard lock(state->FLock);
            state->FOver = true;
        }
        state->FWake.notify_all();
    });
}

TDbSender::~TDbSender() {
    // A std::thread destroyed while joinable ends the program; Finish leaves it joined or
    // detached.
    Finish();
}

std::size_t TDbSender::Unsent() const {
    return FState->FUnsent.load();
}

void TDbSender::Wake() {
    {
        std::lock_guard lock(FState->FLock);
        // The flag is set under the lock, so a Wake that comes just before the thread starts to
        // wait is not lost.
        FState->FWoken = true;
    }
    FState->FWake.notify_all();
}

const std::string &TDbSender::ShownConnection() const {
    return FState->FShownConnection;
}

std::vector<TStationWarning> TDbSender::TakeWarnings() {
    std::lock_guard lock(FState->FLock);
    return std::exchange(FState->FNotes, {});
}

std::size_t TDbSender::Finish() {
    // After a join or a detach the thread is no longer joinable, so a second call, such as the
    // destructor's, just returns the count.
    if (!FThread.joinable())
        return FState->FUnsent.load();
    const auto most = FState->FSettings.Timeouts.Login + std::chrono::seconds(5);
    std::unique_lock lock(FState->FLock);
    FState->FFinishAsked = true;
    FState->FWake.notify_all();
    // A join has no time limit, so FOver is waited for instead; the wait lets go of the lock
    // meanwhile. With a login time-out of 10 s this lasts at most 15 s.
    if (FState->FWake.wait_for(lock, most, [this] { return FState->FOver; })) {
        lock.unlock();
        FThread.join();
        return FState->FUnsent.load();
    }
    // A call that its time-outs do not end: the station ends all the same, the rows stay in
    // the log for the next start.
    TStationWarning warning;
    warning.Kind = TStationWarningKind::swDbNoAnswer;
    warning.Subject = FState->FShownConnection;
    warning.Count = static_cast<std::size_t>(most.count());
    // Pushed directly because the lock is already held here and Note would lock the same mutex
    // again.
    FState->FNotes.push_back(warning);
    lock.unlock();
    FThread.detach();
    return FState->FUnsent.load();
}

void TDbSender::TState::Run() {
    const std::string markPath = SpoolMarkPath(FSettings.LogPath);
    TOdbcLink link(FSettings.Timeouts);
    TSpoolMachine machine(FSettings.Batch);
    std::deque<TSpoolRow> pending; // from the first row not confirmed on
    std::size_t readAt = 0;        // the log's offset just past the last row read
    bool started = false, finishing = false, failing = false;
    std::size_t skippedNoted = 0;
    // Notes the first error of an outage and stays silent until a confirmed send clears failing,
    // so repeated tries do not flood the operator.
    const auto fail = [&](const TDbError &error) {
        if (failing)
            return;
        failing = true;
        Note(TStationWarningKind::swDbAway, ErrorText(error));
    };
    for (;;) {
        bool woken = false;
        {
            std::lock_guard lock(FLock);
            // Taking and clearing the flag in one step under the lock leaves a Wake that comes
            // during the read to start another round.
            woken = std::exchange(FWoken, false);
            if (FFinishAsked && !finishing) {
                finishing = true;
                machine.Finishing(TClock::now());
            }
        }
        if (woken) {
            std::size_t skipped = 0;
            if (!started) {
                const std::string text = ReadLogFrom(FSettings.LogPath, 0);
                readAt = ResumeOffset(text, ReadSpoolMark(markPath));
                for (TSpoolRow &row : SpoolRows(text, readAt, skipped))
                    pending.push_back(std::move(row));
                started = true;
            } else {
                const std::string text = ReadLogFrom(FSettings.LogPath, readAt);
                for (TSpoolRow &row : SpoolRows(text, 0, skipped)) {
                    // This text begins at readAt, so its offsets are relative: with readAt 500, a
                    // row ending at 80 ends at 580 in the log. The spool mark needs the log's own
                    // offset.
                    row.End += readAt;
                    pending.push_back(std::move(row));
                }
            }
            if (!pending.empty())
                readAt = pending.back().End;
            if (skipped > 0 && skippedNoted == 0)
                Note(TStationWarningKind::swDbForeign, {}, skipped, FSettings.LogPath);
            skippedNoted += skipped;
        }
        // The machine is told a running total, not the number of new rows: 40 confirmed and 3
        // pending make 43.
        machine.Spooled(machine.Confirmed() + pending.size());
        FUnsent = machine.Unsent();
        const TSpoolStep step = machine.Next(TClock::now());
        switch (step.Kind) {
        case TSpoolStep::EKind::skOver:
            return;
        case TSpoolStep::EKind::skIdle:
        case TSpoolStep::EKind::skWait: {
            std::unique_lock lock(FLock);
            // Once the finish has been passed to the machine it no longer counts as a reason to
            // wake; otherwise FFinishAsked, which stays true, would turn each wait into a busy
            // loop.
            const auto ready = [this, finishing] { return FWoken || (FFinishAsked && !finishing); };
            if (step.Kind == TSpoolStep::EKind::skIdle)
                FWake.wait(lock, ready);
            else
                FWake.wait_until(lock, step.Until, ready);
            break;
        }
        case TSpoolStep::EKind::skConnect: {
            const std::optional<TDbError> error =
                link.Connect(ConnectionStringOf(FSettings.Connection));
            machine.ConnectDone(TClock::now(), !error);
            if (error)
                fail(*error);
            break;
        }
        case TSpoolStep::EKind::skSend: {
            std::vector<std::vector<TTableValue>> rows;
            // Sends from the front of pending, the oldest rows first, and relies on step.Count
            // being no more than pending holds.
            for (std::size_t i = 0; i < step.Count; ++i)
                rows.push_back(TableValues(pending[i].Fields));
            const std::optional<TDbError> error = link.Insert(rows);
            const ESendOutcome outcome = SendOutcomeOf(error);
            const std::size_t before = machine.Confirmed();
            machine.SendDone(TClock::now(), outcome);
            if (outcome == ESendOutcome::soConnectionLost || outcome == ESendOutcome::soFailed) {
                // Drops the link along with its open transaction; the rows stay in pending for a
                // later step.
                link.Disconnect();
                fail(*error);
                break;
            }
            const std::size_t confirmed = machine.Confirmed() - before;
            if (confirmed == 0)
                break;
            // Copied before the erase destroys it. If Confirmed goes from 200 to 300, the last
            // confirmed row is pending[99].
            const TSpoolRow last = pending[confirmed - 1];
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(confirmed));
            // The mark follows the database's confirmation: a stop between the two makes the next
            // start send rows again instead of skipping them. A failed write is noted and sending
            // goes on.
            if (const std::string problem = WriteSpoolMark(markPath, {last.End, last.Id});
                !problem.empty())
                Note(TStationWarningKind::swDbMarkFailed, problem, 0, markPath);
            // The outage is over when rows have been confirmed, not already when a connect
            // succeeds; the note carries how many still wait.
            if (failing) {
                failing = false;
                Note(TStationWarningKind::swDbBack, {}, pending.size());
            }
            break;
        }
        }
    }
}

} // namespace qx715
