// A shift report in the three forms qx715 report prints.
#pragma once

#include "station/record/ShiftReport.h"

#include <string>

namespace qx715::cli {

// Sections of aligned columns for a person; the texts from outside made printable.
std::string ReportTable(const TShiftReport &report);
// Each section a CSV table of its own (its name in the first line), blank lines between.
std::string ReportCsv(const TShiftReport &report);
// One object: rows, counts, causes, hours, shifts, repeats.
std::string ReportJson(const TShiftReport &report);

} // namespace qx715::cli
