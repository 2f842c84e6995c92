// The command line's words for what the station says as values: its warnings and the problems
// that keep it from starting. The one place the terminal words them.
#pragma once

#include "station/SetupProblem.h"
#include "station/StationWarning.h"

#include <cstddef>
#include <string>

namespace qx715::cli {

// "qx715: warning: usb-X: ...", "qx715: waiting for /dev/serial/by-id to appear", ...; a
// warning of rows kept ends with the rows as the log would hold them. Names made printable.
std::string WarningText(const TStationWarning &warning);

// The warning as the live view of a terminal columns wide shows it: the address-0 instrument's,
// which comes with every job on it, in one line (its adapter shortened, keeping the end); the
// others as WarningText, whole.
std::string WarningLine(const TStationWarning &warning, std::size_t columns);

// The usage message of a problem, naming the option it came from: "--log x.txt: name a .csv
// file, ...", "image.bin: no such file".
std::string SetupProblemText(const TSetupProblem &problem);

} // namespace qx715::cli
