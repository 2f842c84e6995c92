// Exit statuses of qx715 and the short English names of the engine's error codes.
#pragma once

#include <cstdint>
#include <string>

namespace qx715 {

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 2; // bad usage, or an image that the checks reject
constexpr int EXIT_REPORT_LOST =
    3; // the jobs succeeded, but the --json report could not be written
// The station's log lacks rows it could not write (they go to standard error instead); this
// wins over the jobs' own statuses.
constexpr int EXIT_LOG_ROWS_LOST = 4;
// Rows of the log that the line's database (--db) never confirmed: they stay in the log and go
// at the station's next start. Wins over the jobs' statuses, not over the log's.
constexpr int EXIT_DB_ROWS_UNSENT = 5;
constexpr int EXIT_JOB_FAILED = 10; // a failed job adds |error code| to this

// The exit status of a job that ended with result kind result and error code code.
int JobExitStatus(std::int32_t result, std::int32_t code);

// "communication error", "port open failed" ... for an error code.
std::string ErrorCodeName(std::int32_t code);

} // namespace qx715
