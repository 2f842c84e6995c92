// How a station shows its devices (the command line's views, the production window). All calls
// come on the thread that runs the station.
#pragma once

#include "station/JobObserver.h"
#include "station/StationWarning.h"
#include "station/rules/StationSlot.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qx715 {

class TStationView {
public:
    virtual ~TStationView() = default;
    // Which progress events the view shows something for: the loop is woken for those only.
    virtual TProgressNeed ProgressNeed() const { return TProgressNeed::pnEvery; }
    // True for views that redraw on their own and want Tick at least every 100 ms while
    // something runs.
    virtual bool Ticks() const { return true; }
    virtual void Appeared(const TStationSlot &) {}
    virtual void Gone(const TStationSlot &) {}
    virtual void Started(const TStationSlot &) {}
    virtual void Progress(const TStationSlot &) {}
    // A request went out again; retry.OnPurpose: the answer rule asked again, the line is fine.
    virtual void Retry(const TStationSlot &, const TJobRetry &) {}
    // The slot has its result: its job ended, or its probe said no job.
    virtual void Ended(const TStationSlot &) {}
    // Often while something runs, now and then while nothing does.
    virtual void Tick(const std::vector<const TStationSlot *> &, const TStationTally &) {}
    // The window's stop number `stop` has taken effect: no job runs, the station waits for a
    // start or its end.
    virtual void Stopped(unsigned /*stop*/) {}
    // A warning for the operator, in the view's own words; err is where a terminal puts it.
    virtual void Warn(std::ostream &err, const TStationWarning &warning) = 0;
    // The station stops. retryLine is the command that runs the job again on the failed
    // ports; empty when none failed.
    virtual void Finish(const std::vector<const TStationSlot *> &, const TStationTally &,
                        const std::string &retryLine) = 0;
};

} // namespace qx715
