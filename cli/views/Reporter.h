// The interface of the views: how the job runner hands each port's state to what shows it.
#pragma once

#include "JobObserver.h"
#include "PortRow.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qx715::cli {

// A way of showing the jobs; all calls come on the main thread.
class TReporter {
public:
    virtual ~TReporter() = default;
    virtual TProgressNeed ProgressNeed() const { return TProgressNeed::pnEvery; }
    // True for views that redraw on their own and want Tick.
    virtual bool Ticks() const { return false; }
    virtual void JobStarted(const TPortRow &) {}
    virtual void JobProgress(const TPortRow &) {}
    virtual void JobRetry(const TPortRow &, std::uint16_t, std::uint32_t, int) {}
    virtual void JobEnded(const TPortRow &) {}
    // Called at least every 100 ms while jobs run, when Ticks says so.
    virtual void Tick(const std::vector<TPortRow> &) {}
    // A line for the operator's attention (a warning) while jobs run; err is where it goes.
    virtual void Note(std::ostream &err, const std::string &line) { err << line << '\n'; }
    // All jobs have ended.
    virtual void Finish(const std::vector<TPortRow> &) {}
};

} // namespace qx715::cli
