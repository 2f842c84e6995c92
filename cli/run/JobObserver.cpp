// Forwards engine events from the worker thread to the command line's main thread.
#include "JobObserver.h"

#include <type_traits>

namespace qx715::cli {

// Turns each event of one port's engine into a TJobEvent stamped with the port's index and pushes
// it on a queue shared by all ports. The engine calls JobEvent, which picks a branch by the
// event's type, fills the record Make started and moves it into the queue. Progress first passes
// WantsProgress, which keeps its state between calls, so one observer serves one port. How much
// progress gets through must be set before the job starts.
TJobObserver::TJobObserver(std::size_t index, TEventQueue &queue) : FIndex(index), FQueue(queue) {}

// Stamps the kind and the port's index, by which the reader of the queue finds the row. The other
// fields keep their defaults, and each branch of JobEvent sets only those its kind uses.
TJobEvent TJobObserver::Make(TJobEventKind kind) const {
    TJobEvent event;
    event.Kind = kind;
    event.Index = FIndex;
    return event;
}

bool TJobObserver::WantsProgress(std::int32_t done, std::int32_t total) {
    // A smaller count starts the next transfer.
    if (done < FLastDone)
        FTenth = -1;
    // Kept for every need, since the test above compares the next count with this one.
    FLastDone = done;
    switch (FProgressNeed) {
    case TProgressNeed::pnNone:
        return false;
    case TProgressNeed::pnTenths: {
        // The product is taken in 64 bits because done * 10 leaves 32 bits once done passes
        // 214,748,364. A total of zero or less counts as 10, which also avoids dividing by it.
        const int tenth = total > 0 ? static_cast<int>(std::int64_t{done} * 10 / total) : 10;
        // With a total of 200, done 19 gives tenth 0 and passes because FTenth starts at -1; 20
        // gives 1 and passes; 39 gives 1 again and is dropped. A count that reaches the total
        // passes even when its tenth was already sent.
        if (tenth <= FTenth && done < total)
            return false;
        FTenth = tenth;
        return true;
    }
    case TProgressNeed::pnEvery:
        break;
    }
    return true;
}

void TJobObserver::JobEvent(const qx715::TJobEvent &event) {
    std::visit(
        [this](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            // Only the branch that matches T is compiled for each alternative, so a branch may use
            // fields the other event types lack.
            if constexpr (std::is_same_v<T, TJobRateChangeSent>) {
                TJobEvent ev = Make(TJobEventKind::jeRateChangeSent);
                ev.A = e.Rate;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobStarted>) {
                FQueue.Push(Make(TJobEventKind::jeStarted));
            } else if constexpr (std::is_same_v<T, TJobDeviceAnswer>) {
                TJobEvent ev = Make(TJobEventKind::jeDeviceAnswer);
                ev.Bytes = e.Payload;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobProgress>) {
                // Leaves the visitor before a record is built, so a dropped count puts nothing on
                // the queue.
                if (!WantsProgress(e.Done, e.Total))
                    return;
                TJobEvent ev = Make(TJobEventKind::jeProgress);
                ev.A = e.Done;
                ev.B = e.Total;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobStatusText>) {
                TJobEvent ev = Make(TJobEventKind::jeStatus);
                ev.Text = e.Text;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobFileSent>) {
                TJobEvent ev = Make(TJobEventKind::jeFileSent);
                ev.Text = e.FileName;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobRetry>) {
                TJobEvent ev = Make(TJobEventKind::jeRetry);
                ev.Command = e.Command;
                ev.Address = e.Address;
                ev.Attempt = e.Attempt;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobWarning>) {
                TJobEvent ev = Make(TJobEventKind::jeWarning);
                ev.Text = e.Text;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobTraceNotSaved>) {
                TJobEvent ev = Make(TJobEventKind::jeTraceNotSaved);
                ev.Text = e.Path;
                ev.Detail = e.Reason;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobDone>) {
                TJobEvent ev = Make(TJobEventKind::jeDone);
                ev.Acknowledged = e.Acknowledged;
                FQueue.Push(std::move(ev));
            } else if constexpr (std::is_same_v<T, TJobFailed>) {
                TJobEvent ev = Make(TJobEventKind::jeFailed);
                // A and B depend on the kind: the result and error code here, done and total for
                // progress, and the rate in A for a rate change.
                ev.A = e.Result;
                ev.B = e.ErrorCode;
                ev.Text = e.Text;
                ev.Acknowledged = e.Acknowledged;
                ev.Cause = e.Cause;
                FQueue.Push(std::move(ev));
            } else {
                // The condition depends on T, so it fails only if this branch is instantiated. A
                // new event type without a branch stops the build instead of being lost.
                static_assert(!sizeof(T), "every job event is forwarded");
            }
        },
        event);
}

} // namespace qx715::cli
