// Text pieces of the progress views: sizes, rates, times, the bar row of one port.
#pragma once

#include "station/rules/PortRow.h"

#include <cstdint>
#include <string>

namespace qx715::cli {

int Percent(std::int64_t done, std::int64_t total);
std::string FormatBytes(std::int64_t bytes);   // "512 B", "19.5 KiB", "3.20 MiB"
std::string FormatRate(double bytesPerSecond); // "10.5 KiB/s"
std::string FormatDuration(double seconds);    // "0:07", "12:05", "1:02:03"
double RoundedSeconds(double seconds);         // to the millisecond, as the JSON reports give it
std::string StateName(const TPortRow &row);    // "waiting", "sending", "done", "FAILED"

std::string FormatBytePair(std::int64_t done, std::int64_t total); // "10.0/40.0 KiB"

// One terminal row: label (padded to labelWidth), bar, percent, bytes, rate, time left, state;
// shorter than width columns.
std::string BarRow(const TPortRow &row, TClock::time_point now, std::size_t labelWidth,
                   std::size_t width);

} // namespace qx715::cli

namespace qx715::cli {

// "CMD_WRITE_PROGRAM" ... for the commands in use, "0x0031" for others.
std::string CommandName(std::uint16_t command);

} // namespace qx715::cli
