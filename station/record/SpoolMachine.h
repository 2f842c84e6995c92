// What the database sender does next, as a state machine: the CSV log is the spool, its rows
// numbered from where the database's confirmation stood when the sender started; the machine
// is told how many rows the spool has, what each connect and send came to and when, and answers
// connect, send these rows, wait until, idle (nothing to do until a row comes) or over. No I/O,
// no clock.
//
// The rules:
// 1. Rows go in spool order, from the first one not confirmed; nothing is skipped, so every row
//    counted confirmed is in the table.
// 2. A batch is one transaction. A batch the table's unique key refuses (any SQLSTATE of class
//    23) holds a row the table has: its rows are sent again one at a time, and a single row so
//    refused is in the table, so it counts as delivered.
// 3. A failed connect or send (08001, 08S01, a dead connection, any other error) drops the
//    connection; the next connect waits ReconnectPause(failures in a row), and a commit resets
//    the count.
// 4. At the station's end the sender tries at once, and is over when every row is confirmed, at
//    a failed connect, or at a failed send on a connection made since; a connection that died
//    while idle is made again at once.
#pragma once

#include "station/rules/StationClock.h"

#include <cstddef>

namespace qx715 {

enum class ESendOutcome {
    soCommitted,      // the batch's transaction committed
    soRefusedByKey,   // SQLSTATE class 23: nothing of the batch committed, some row is there
    soConnectionLost, // 08xxx, or the connection is dead; whether it committed is unknown
    soFailed,         // any other error: nothing committed
};

struct TSpoolStep {
    enum class EKind { skConnect, skSend, skWait, skIdle, skOver };
    EKind Kind = EKind::skIdle;
    std::size_t First = 0;      // skSend: the first row's number
    std::size_t Count = 0;      // skSend: rows in the batch
    TClock::time_point Until{}; // skWait: when to ask again
};

class TSpoolMachine {
public:
    explicit TSpoolMachine(std::size_t batch = 100) : FBatch(batch < 1 ? 1 : batch) {}

    // The spool holds rows 0..rows-1 now (never fewer than told before).
    void Spooled(std::size_t rows);
    // What to do at now. After skConnect and skSend the machine waits for ConnectDone or
    // SendDone before the next Next.
    TSpoolStep Next(TClock::time_point now);
    void ConnectDone(TClock::time_point now, bool connected);
    void SendDone(TClock::time_point now, ESendOutcome outcome);
    // The station stops: see rule 4.
    void Finishing(TClock::time_point now);

    std::size_t Confirmed() const { return FConfirmed; }
    std::size_t Unsent() const { return FSpooled - FConfirmed; }
    bool Connected() const { return FConnected; }
    int Failures() const { return FFailures; }

private:
    void Failed(TClock::time_point now, bool connecting);

    std::size_t FBatch;
    std::size_t FSpooled = 0;
    std::size_t FConfirmed = 0;
    std::size_t FSingleLeft = 0; // rows of a refused batch still to go one at a time
    std::size_t FInFlight = 0;   // rows of the batch sent, while its outcome is awaited
    bool FAwaiting = false;
    bool FConnected = false;
    bool FTried = false; // the first connect (which also makes the table) is made at once
    int FFailures = 0;
    TClock::time_point FNextTry{};
    bool FFinishing = false;
    bool FFreshConnection = false; // made since the station began to end
    bool FFailedFinishing = false;
};

} // namespace qx715
