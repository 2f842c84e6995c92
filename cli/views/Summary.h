// Result lines and the summary table printed when jobs end.
#pragma once

#include "station/rules/PortRow.h"

#include <cstddef>
#include <ostream>
#include <vector>

namespace qx715::cli {

// "Device not ack (communication error, code -2)"; a failure without a code by its kind.
std::string FailureText(const TPortRow &row);
// "qx715: PORT: failed: Device not ack (communication error, code -2)"
void PrintFailure(std::ostream &err, const TPortRow &row);
// "PORT: done, 19.5 KiB in 1.9 s"
void PrintSuccess(std::ostream &out, const TPortRow &row);
// Port, result, bytes, seconds, retries, error text; then which ports failed. columns: the
// terminal's width, which no line reaches (0: no limit).
void PrintSummaryTable(std::ostream &out, const std::vector<TPortRow> &rows,
                       std::size_t columns = 0);

} // namespace qx715::cli
