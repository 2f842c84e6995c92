// The station's rows on their way to the line's database: a thread of its own reads the CSV log
// (the spool) from where the database's confirmation stands and sends what the database does
// not have yet, by the spool machine's rules, so a database that is slow or away never holds up
// a job. Its words for the operator name the connection with its password masked.
#pragma once

#include "station/StationWarning.h"
#include "station/record/OdbcLink.h"

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qx715 {

struct TDbSenderSettings {
    std::string LogPath;    // the CSV log, UTF-8
    std::string Connection; // as given: a connection string or a DSN's name
    TOdbcTimeouts Timeouts;
    std::size_t Batch = 100;
};

class TDbSender {
public:
    // Starts the thread; the first connect is made at once.
    explicit TDbSender(TDbSenderSettings settings);
    ~TDbSender();
    TDbSender(const TDbSender &) = delete;
    TDbSender &operator=(const TDbSender &) = delete;

    // A row went into the log. Any thread.
    void Wake();
    // Rows of the log the database has not confirmed. Any thread.
    std::size_t Unsent() const;
    // What the operator is to be told since the last call (an outage once, its end once).
    std::vector<TStationWarning> TakeWarnings();
    // The connection as it may be shown: its password masked.
    const std::string &ShownConnection() const;
    // The station stops: one last try, then the thread ends. Waits at most the login time-out
    // and 5 s more (a server that hangs mid-statement is left behind). The rows never sent.
    std::size_t Finish();

private:
    // What the thread shares with the station; the thread holds it too, so a thread left
    // behind in a database call that never returns (a server that hangs) touches nothing freed.
    struct TState;
    std::shared_ptr<TState> FState;
    std::thread FThread;
};

} // namespace qx715
