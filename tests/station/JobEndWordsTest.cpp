// What a failed job's end makes of its row: the error in plain words, the advice, and whether a
// retry of the same command could go any better.
#include "link/protocol/CommTypes.h"
#include "station/PortJob.h"

#include <gtest/gtest.h>

#include <system_error>
#include <vector>

namespace qx715 {
namespace {

// Checks the words a failed job leaves on its port's row. A case replays the job's events through
// FollowJobEvent and then hands the failure to EndRow, in that order, because the advice depends
// on what the events left in the row: the same "Device not ack" means checking the cable when
// nothing came before it, but an instrument perhaps still at 115200 baud after a rate change.
// Error text and the rate-refused flag are compared exactly, the hint by a phrase it must contain.
struct TEndCase {
    const char *Name;
    std::vector<TJobEvent> Before; // the job's events before its end
    TJobFailed End;
    std::string Port; // one that exists unless the case is about one that does not
    std::int32_t Baud;
    std::string ErrorText;
    std::string HintHas; // empty: no hint
    bool RateRefused;
};

// Without a cause the failure carries a default TFailureCause, so the row's words have to come
// from the code, the text and the events.
TJobFailed Failed(std::int32_t code, const char *text, TFailureCause cause = {}) {
    return TJobFailed{JOB_RESULT_ERROR, code, text, 0, std::move(cause), {}};
}

// The tag in the answer to the device test. Cases that start with it have got past that test; the
// XYZ case shows another tag, its unprintable last byte written as \x01.
const TJobDeviceAnswer INSTRUMENT{{'L', 'P', 'C', ' ', '7', '1', '5'}};

TEST(JobEndWords, EachFailureSaysWhatToCheck) {
    // The rate here, the case's own rate and the number in the expected text must agree: all are
    // 12345.
    const TFailureCause refused{
        TCauseKind::ckRate, std::make_error_code(std::errc::invalid_argument), "/dev/null", 12345};
    const TFailureCause netRefused{
        TCauseKind::ckNetwork, std::make_error_code(std::errc::connection_refused), "10.0.0.9:1"};
    const TEndCase cases[] = {
        {"a rate the port refuses",
         {INSTRUMENT},
         Failed(ERR_COMMUNICATION, "ERROR:SET BAUD RATE", refused),
         "/dev/null",
         12345,
         "the port does not take 12345 baud",
         "",
         true},
        {"another device's tag",
         {TJobDeviceAnswer{{'X', 'Y', 'Z', 0x01}}},
         Failed(ERR_TEST_DEVICE, "ERROR: TEST DEVICE"),
         "/dev/null",
         115200,
         "ERROR: TEST DEVICE",
         "not the instrument: it answered the device test with \"XYZ\\x01\" (58 59 5A 01)",
         false},
        {"nothing answers the device test",
         {},
         Failed(ERR_COMMUNICATION, "Device not ack"),
         "/dev/null",
         115200,
         "Device not ack",
         "nothing answered: check the cable, that the instrument is switched on",
         false},
        {"silent after an acknowledged rate change",
         {INSTRUMENT, TJobRateChangeSent{115200, true}},
         Failed(ERR_COMMUNICATION, "Device not ack"),
         "/dev/null",
         115200,
         "Device not ack",
         "the instrument may still be at 115200 baud",
         false},
        {"cancelled after an acknowledged rate change",
         {INSTRUMENT, TJobRateChangeSent{115200, true}},
         Failed(ERR_CANCELLED, "User Cancle"),
         "/dev/null",
         115200,
         "cancelled",
         "the instrument is at 115200 baud, while every job opens the link at 9600: power-cycle",
         false},
        {"cancelled while the rate change waited for its answer",
         {INSTRUMENT, TJobRateChangeSent{115200, false}},
         Failed(ERR_COMMUNICATION, "ERROR:SET BAUD RATE"),
         "/dev/null",
         115200,
         "ERROR:SET BAUD RATE",
         "the instrument may still be at 115200 baud",
         false},
        {"cancelled at the opening rate",
         {INSTRUMENT},
         Failed(ERR_CANCELLED, "User Cancle"),
         "/dev/null",
         9600,
         "cancelled",
         "",
         false},
        {"the port went away past the rate change",
         {INSTRUMENT, TJobRateChangeSent{115200, true}},
         Failed(ERR_COMMUNICATION, "Device not ack"),
         "/dev/qx715-pulled",
         115200,
         PORT_WENT_AWAY_TEXT,
         "",
         false},
        {"nothing listens at the UDP peer",
         {},
         Failed(ERR_NONE, "Socket error: Connection refused", netRefused),
         NET_PORT_NAME,
         57600,
         "UDP peer 10.0.0.9:1: " + std::make_error_code(std::errc::connection_refused).message(),
         "",
         false},
    };
    for (const TEndCase &c : cases) {
        // A fresh row for each case, so no event or hint carries over from the case before.
        TPortRow row;
        row.Label = c.Port;
        for (const TJobEvent &event : c.Before)
            FollowJobEvent(row, event, {});
        TLinkSettings link;
        link.PortName = c.Port;
        // The port name matters as well as the failure: the same rate change and "Device not ack"
        // give the rate advice on /dev/null, but the went-away text and no hint on a port that
        // does not exist.
        EndRow(row, c.End, {}, JOB_UPDATE_PROGRAM, link, c.Baud);
        EXPECT_EQ(row.State, TRowState::rsFailed) << c.Name;
        EXPECT_EQ(row.ErrorText, c.ErrorText) << c.Name;
        // An empty phrase has to be its own branch, since find would match it in whatever hint the
        // row held.
        if (c.HintHas.empty())
            EXPECT_EQ(row.Hint, "") << c.Name;
        else
            EXPECT_NE(row.Hint.find(c.HintHas), std::string::npos) << c.Name << "\n" << row.Hint;
        EXPECT_EQ(row.RateRefused, c.RateRefused) << c.Name;
    }
}

} // namespace
} // namespace qx715
