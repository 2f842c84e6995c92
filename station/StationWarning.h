// What the station tells its operator while it runs, beside the rows: a kind and what it
// concerns. Each front-end words it for its operator; the job goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace qx715 {

enum class TStationWarningKind : std::uint8_t {
    swSlowPort,      // Subject: the adapter, whose latency timer stays high (Detail: the fix)
    swNoEcho,        // Subject: the adapter of an instrument whose answers do not name every
                     // request (blocks answered with address 0): a block goes twice on purpose
    swTraceReplaced, // Subject: the adapter; Path: its trace, which another run saved too
    swTraceNotSaved, // Subject: the adapter; Path: the trace; Detail / Cause: why
    swLogFailing,    // Subject: the log, which cannot take its rows (Detail / Cause: why): they
                     // are kept, and no new job starts until it takes them
    swLogWritten,    // Subject: the log, which took the rows kept meanwhile
    swLogRowsLost,   // Subject: the log; Count rows were still not written when it stopped
    swWatchWaiting,  // Subject: the watched folder, which is not there yet
    swWatchFound,    // Subject: the watched folder, which has appeared
    swWatchFailed,   // Subject: the watched folder; Cause: why it cannot be watched
    // The line's database (--db); Subject: its connection, the password masked.
    swDbAway,       // it cannot take the rows (Detail: its words); they wait in the log
    swDbBack,       // it takes them again; Count rows are still to go
    swDbForeign,    // Path: the log; Count lines of it are no rows of this version's columns
    swDbMarkFailed, // Path: the mark beside the log, which cannot be written (Detail)
    swDbNoAnswer,   // it did not answer at the end within Count seconds: given up on
    swDbUnsent,     // Path: the log; Count rows never sent: they go at the next start
};

struct TStationWarning {
    TStationWarningKind Kind = TStationWarningKind::swSlowPort;
    std::string Subject;
    std::string Path;
    std::string Detail; // the system's own words (English)
    std::error_code Cause;
    std::size_t Count = 0;
};

} // namespace qx715
