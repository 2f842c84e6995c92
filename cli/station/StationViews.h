// The command line's station views: live rows and a tally on a terminal, plain lines through a
// pipe, or JSON Lines events.
#pragma once

#include "StationView.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace qx715::cli {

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
