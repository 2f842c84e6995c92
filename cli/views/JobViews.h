// The command line's three ways of showing jobs, for a fixed list of ports and for the station
// alike: live rows on a terminal, plain lines through a pipe, JSON Lines events. A station's
// views also show devices appearing and going, and the tally.
#pragma once

#include "station/StationView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace qx715::cli {

struct TJobViewOptions {
    std::string JobName;  // "update", "download"
    bool Station = false; // devices appear and go; the tally
    bool Quiet = false;   // a fixed list: only errors and the result
    bool Several = false; // a fixed list of more than one port: the summary table at the end
    // Where the station looks for instruments, as the waiting line says it: "in by-id".
    std::string Where;
    // The terminal's columns now, asked at each redraw so a resized terminal gets rows of its
    // new width.
    std::function<std::size_t()> Columns = [] { return std::size_t{80}; };
    // The terminal's lines; 0 when unknown (the rows are then not held to a height).
    std::function<std::size_t()> Rows = [] { return std::size_t{0}; };
    std::function<TClock::time_point()> Now = [] { return TClock::now(); };
};

// Live rows redrawn in place at most ten times a second, never wider (nor, for a station,
// taller) than the terminal.
std::unique_ptr<TStationView> MakeTtyView(std::ostream &out, std::ostream &err,
                                          TJobViewOptions options);
// A line per thing that happens, no control characters (names from outside are made
// printable, so none can forge a line of its own).
std::unique_ptr<TStationView> MakePlainView(std::ostream &out, std::ostream &err,
                                            TJobViewOptions options);
// One JSON object per event.
std::unique_ptr<TStationView> MakeJsonView(std::ostream &out, std::ostream &err,
                                           TJobViewOptions options);

// The tenth (0..10) that a row's progress has reached; -1 when the total is unknown.
int TenthReached(const TPortRow &row);

// Which tenth of its transfer each job was last shown at: views that show every tenth once.
class TTenths {
public:
    void Started(std::size_t slot) { FLast[slot] = 0; }
    // True, once, when the row has reached a tenth not shown yet.
    bool Passed(std::size_t slot, const TPortRow &row);

private:
    std::map<std::size_t, int> FLast;
};

// The rows the summary table lists: a station's jobs that ran and ended, a fixed list's all.
std::vector<TPortRow> JobRows(const std::vector<const TStationSlot *> &slots,
                              const TJobViewOptions &options);

// "retry CMD_WRITE_PROGRAM at 0x00000100, attempt 2"; "resend ..." for one sent on purpose.
std::string RetryText(const TJobRetry &retry);

} // namespace qx715::cli
