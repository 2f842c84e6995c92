// Result lines and the summary table printed when jobs end.
#pragma once

#include "station/PortRow.h"

#include <ostream>
#include <vector>

namespace qx715::cli {

// "Device not ack (communication error, code -2)"; a failure without a code by its kind.
std::string FailureText(const TPortRow &row);
// "qx715: PORT: failed: Device not ack (communication error, code -2)"
void PrintFailure(std::ostream &err, const TPortRow &row);
// "PORT: done, 19.5 KiB in 1.9 s"
void PrintSuccess(std::ostream &out, const TPortRow &row);
// Port, result, error text, bytes, seconds, retries; then which ports failed.
void PrintSummaryTable(std::ostream &out, const std::vector<TPortRow> &rows);

} // namespace qx715::cli
