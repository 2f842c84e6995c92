// The sender's rules, as its header numbers them.
#include "station/record/SpoolMachine.h"

#include "station/record/ReconnectPause.h"

#include <algorithm>
#include <stdexcept>

namespace qx715 {

// Runs the sender by question and answer: Next hands out one step, and ConnectDone or SendDone
// must report on a connect or send before Next is asked again. Rows below FConfirmed are
// delivered, and only SendDone moves it. Spooled keeps the larger count, so Unsent cannot fall
// below zero.
void TSpoolMachine::Spooled(std::size_t rows) {
    FSpooled = std::max(FSpooled, rows);
}

TSpoolStep TSpoolMachine::Next(TClock::time_point now) {
    if (FAwaiting)
        throw std::logic_error("the spool's sender asked again before its step's outcome");
    TSpoolStep step;
    // Tested before the connection, so an end with nothing unsent needs no connect. After a
    // failure it can come with rows still unsent.
    if (FFinishing && (Unsent() == 0 || FFailedFinishing)) {
        step.Kind = TSpoolStep::EKind::skOver;
        return step;
    }
    if (!FConnected) {
        if (FTried && Unsent() == 0)
            return step; // idle: a connection is made when there is something to send
        if (now < FNextTry) {
            step.Kind = TSpoolStep::EKind::skWait;
            step.Until = FNextTry;
            return step;
        }
        FAwaiting = true;
        step.Kind = TSpoolStep::EKind::skConnect;
        return step;
    }
    if (Unsent() == 0)
        return step;
    FAwaiting = true;
    // With a batch of 100 and rows 200 to 249 unsent, 50 go.
    FInFlight = FSingleLeft > 0 ? 1 : std::min(FBatch, Unsent());
    step.Kind = TSpoolStep::EKind::skSend;
    step.First = FConfirmed;
    step.Count = FInFlight;
    return step;
}

void TSpoolMachine::Failed(TClock::time_point now, bool connecting) {
    const bool fresh = FFreshConnection;
    FConnected = FFreshConnection = false;
    ++FFailures;
    FNextTry = now + ReconnectPause(FFailures);
    if (!FFinishing)
        return;
    // The next successful connect is marked fresh, so the retry at once below happens at most one
    // time before a failure ends the sending.
    if (connecting || fresh)
        FFailedFinishing = true;
    else
        FNextTry = now;
}

void TSpoolMachine::ConnectDone(TClock::time_point now, bool connected) {
    FAwaiting = false;
    FTried = true;
    if (connected) {
        FConnected = true;
        FFreshConnection = FFinishing;
    } else {
        Failed(now, true);
    }
}

void TSpoolMachine::SendDone(TClock::time_point now, ESendOutcome outcome) {
    FAwaiting = false;
    const std::size_t sent = FInFlight;
    FInFlight = 0;
    switch (outcome) {
    case ESendOutcome::soCommitted:
        FConfirmed += sent;
        FSingleLeft = FSingleLeft > sent ? FSingleLeft - sent : 0;
        FFailures = 0;
        break;
    case ESendOutcome::soRefusedByKey:
        if (sent == 1) {
            ++FConfirmed;
            FSingleLeft = FSingleLeft > 0 ? FSingleLeft - 1 : 0;
            FFailures = 0;
        } else {
            // After 100 refused rows the next 100 rows go one to a send; none of them is confirmed
            // yet.
            FSingleLeft = sent;
        }
        break;
    // FConfirmed stays, so the same rows go again. If the lost batch had committed, the key
    // refuses it and single sends confirm its rows.
    case ESendOutcome::soConnectionLost:
    case ESendOutcome::soFailed:
        Failed(now, false);
        break;
    }
}

void TSpoolMachine::Finishing(TClock::time_point now) {
    FFinishing = true;
    // Cuts short a pause still running.
    FNextTry = now;
}

} // namespace qx715
