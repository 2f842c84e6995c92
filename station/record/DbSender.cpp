// The sender's thread: the spool machine's steps carried out against the log and the database.
#include "station/record/DbSender.h"

#include "station/DisplayText.h"
#include "station/record/ConnectionText.h"
#include "station/record/SendOutcome.h"
#include "station/record/SpoolFile.h"
#include "station/record/SpoolMachine.h"

#include <deque>
#include <utility>

namespace qx715 {

namespace {

std::string ErrorText(const TDbError &error) {
    return Printable((error.State.empty() ? "" : "[" + error.State + "] ") + error.Message);
}

} // namespace

TDbSender::TDbSender(TDbSenderSettings settings)
    : FSettings(std::move(settings)),
      FShownConnection(Printable(MaskedConnection(FSettings.Connection))) {
    // Before the thread: the first tally shows what an earlier run left unsent.
    std::size_t skipped = 0;
    const std::string text = ReadLogFrom(FSettings.LogPath, 0);
    const std::size_t from = ResumeOffset(text, ReadSpoolMark(SpoolMarkPath(FSettings.LogPath)));
    FUnsent = SpoolRows(text, from, skipped).size();
    FThread = std::thread([this] { Run(); });
}

TDbSender::~TDbSender() {
    Finish();
}

void TDbSender::Wake() {
    {
        std::lock_guard lock(FLock);
        FWoken = true;
    }
    FWake.notify_one();
}

std::vector<std::string> TDbSender::TakeNotes() {
    std::lock_guard lock(FLock);
    return std::exchange(FNotes, {});
}

std::size_t TDbSender::Finish() {
    {
        std::lock_guard lock(FLock);
        FFinishAsked = true;
    }
    FWake.notify_one();
    if (FThread.joinable())
        FThread.join();
    return FUnsent.load();
}

void TDbSender::Note(std::string line) {
    std::lock_guard lock(FLock);
    FNotes.push_back(std::move(line));
}

void TDbSender::Run() {
    const std::string markPath = SpoolMarkPath(FSettings.LogPath);
    TOdbcLink link(FSettings.Timeouts);
    TSpoolMachine machine(FSettings.Batch);
    std::deque<TSpoolRow> pending; // from the first row not confirmed on
    std::size_t readAt = 0;        // the log's offset just past the last row read
    bool started = false, finishing = false, failing = false;
    std::size_t skippedNoted = 0;
    const auto fail = [&](const TDbError &error) {
        if (failing)
            return;
        failing = true;
        Note("qx715: warning: database " + FShownConnection + ": " + ErrorText(error) +
             "; the rows stay in the log and go to the database once it answers");
    };
    for (;;) {
        bool woken = false;
        {
            std::lock_guard lock(FLock);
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
                    row.End += readAt;
                    pending.push_back(std::move(row));
                }
            }
            if (!pending.empty())
                readAt = pending.back().End;
            if (skipped > 0 && skippedNoted == 0)
                Note("qx715: warning: log " + Printable(FSettings.LogPath) + ": " +
                     std::to_string(skipped) +
                     " lines are no rows of this version's columns; they do not go to the "
                     "database");
            skippedNoted += skipped;
        }
        machine.Spooled(machine.Confirmed() + pending.size());
        FUnsent = machine.Unsent();
        const TSpoolStep step = machine.Next(TClock::now());
        switch (step.Kind) {
        case TSpoolStep::EKind::skOver:
            return;
        case TSpoolStep::EKind::skIdle:
        case TSpoolStep::EKind::skWait: {
            std::unique_lock lock(FLock);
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
            for (std::size_t i = 0; i < step.Count; ++i)
                rows.push_back(TableValues(pending[i].Fields));
            const std::optional<TDbError> error = link.Insert(rows);
            const ESendOutcome outcome = SendOutcomeOf(error);
            const std::size_t before = machine.Confirmed();
            machine.SendDone(TClock::now(), outcome);
            if (outcome == ESendOutcome::soConnectionLost || outcome == ESendOutcome::soFailed) {
                link.Disconnect();
                fail(*error);
                break;
            }
            const std::size_t confirmed = machine.Confirmed() - before;
            if (confirmed == 0)
                break;
            const TSpoolRow last = pending[confirmed - 1];
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(confirmed));
            if (const std::string problem = WriteSpoolMark(markPath, {last.End, last.Id});
                !problem.empty())
                Note("qx715: warning: " + Printable(markPath) + ": " + Printable(problem) +
                     "; after a restart the log's rows are sent again (the table keeps each "
                     "once)");
            if (failing) {
                failing = false;
                Note("qx715: database " + FShownConnection + ": reached again; " +
                     std::to_string(pending.size()) + " rows not sent yet");
            }
            break;
        }
        }
    }
}

} // namespace qx715
