// How a station shows its devices: live rows and a tally on a terminal, plain lines through a
// pipe, or JSON Lines events. All calls come on the main thread.
#pragma once

#include "StationSlot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qx715::cli {

class TStationView {
public:
    virtual ~TStationView() = default;
    virtual void Appeared(const TStationSlot &) {}
    virtual void Gone(const TStationSlot &) {}
    virtual void Started(const TStationSlot &) {}
    virtual void Progress(const TStationSlot &) {}
    virtual void Retry(const TStationSlot &, std::uint16_t, std::uint32_t, int) {}
    // The slot has its result: its job ended, or its probe said no job.
    virtual void Ended(const TStationSlot &) {}
    // Often while something runs, now and then while nothing does.
    virtual void Tick(const std::vector<const TStationSlot *> &, const TStationTally &) {}
    // A warning for the operator; err is where it goes.
    virtual void Note(std::ostream &err, const std::string &line) { err << line << '\n'; }
    // The station stops. retryLine is the command that runs the job again on the failed
    // ports; empty when none failed.
    virtual void Finish(const std::vector<const TStationSlot *> &, const TStationTally &,
                        const std::string &retryLine) = 0;
};

struct TStationViewOptions {
    std::string JobName; // "update", "download"
    // Where the station looks for instruments, as the waiting line says it: "in by-id".
    std::string Where;
    std::function<std::size_t()> Columns = [] { return std::size_t{80}; };
    // The terminal's lines; 0 when unknown (the rows are then not held to a height).
    std::function<std::size_t()> Rows = [] { return std::size_t{0}; };
    std::function<TClock::time_point()> Now = [] { return TClock::now(); };
};

std::unique_ptr<TStationView> MakeStationTtyView(std::ostream &out, std::ostream &err,
                                                 TStationViewOptions options);
std::unique_ptr<TStationView> MakeStationPlainView(std::ostream &out, std::ostream &err,
                                                   TStationViewOptions options);
std::unique_ptr<TStationView> MakeStationJsonView(std::ostream &out, std::ostream &err,
                                                  TStationViewOptions options);

} // namespace qx715::cli
