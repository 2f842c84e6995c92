// The shift report's sums over rows of several stations and log versions.
#include "station/record/ShiftReport.h"

#include <gtest/gtest.h>

namespace qx715 {
namespace {

// Feeds hand-made log rows to MakeShiftReport and compares its groups by station, cause, hour,
// shift and repeated port. Row fills a map from column name to text, and a result other than "ok"
// also gets an error code. ShiftStarts supplies the minutes at which shifts begin, and the job
// counts follow the rule tested through IsJobResult. The same six rows are summed three times:
// with two shifts, for one day, and with no shift starts.
TReportRow Row(const char *station, const char *time, const char *result,
               const char *port = "/dev/p1", const char *answer = "3231", const char *error = "") {
    TReportRow row = {
        {"station", station}, {"time", time},   {"result", result},        {"port", port},
        {"file", "fw.bin"},   {"sha256", "ab"}, {"device_answer", answer}, {"error_text", error}};
    // Comparing with a std::string compares the text; two char pointers would compare addresses.
    if (result != std::string("ok"))
        row["error_code"] = "-2";
    return row;
}

TEST(ShiftReport, ShiftStartsReadAsMinutesSorted) {
    // 08:00 is 8 * 60 = 480 minutes; midnight, given last, sorts first as 0.
    EXPECT_EQ(ShiftStarts("08:00,16:00,00:00"), (std::vector<int>{0, 480, 960}));
    EXPECT_EQ(ShiftStarts("22:30"), (std::vector<int>{1350}));
    // One bad entry refuses the whole list, and a comma at the end counts as one.
    for (const char *bad : {"", "8:00", "24:00", "08:60", "08:00,", "08-00"})
        EXPECT_EQ(ShiftStarts(bad), std::nullopt) << bad;
}

// The yield counts jobs that ran; the marker row of a new run and devices that got no job do not.
TEST(ShiftReport, OnlyTheResultsOfJobsThatRanCountAsJobs) {
    const std::pair<const char *, bool> cases[] = {
        {"ok", true},
        {"failed", true},
        {"cancelled", true},
        {"unplugged", true},
        {"not started", false},
        {"no answer", false},
        {"not the instrument", false},
        {"cannot open", false},
        {"new run", false},
        {"", false},
    };
    for (const auto &[result, job] : cases)
        EXPECT_EQ(IsJobResult(result), job) << result;
}

TEST(ShiftReport, SumsByStationCauseHourShiftAndRepeatedPort) {
    std::vector<TReportRow> rows = {
        Row("L1", "2027-01-02T23:10:00+08:00", "failed", "/dev/p1", "3231", "Device not ack"),
        Row("L1", "2027-01-02T23:40:00+08:00", "ok", "/dev/p1", "3231"),
        Row("L1", "2027-01-03T05:59:59+08:00", "ok", "/dev/p2", "3232"),
        Row("L2", "2027-01-03T06:00:00+08:00", "failed", "/dev/p1", "3233", "Device not ack"),
        Row("L2", "2027-01-03T06:30:00+08:00", "not the instrument", "/dev/p1", "4141"),
        Row("L2", "2027-01-03T07:00:00+08:00", "unplugged", "/dev/p3", "3234", "went away"),
    };
    // A row of this version: its local time is its own column.
    rows.back()["local_time"] = "2027-01-03 07:00:00";
    const TShiftReport report = MakeShiftReport(rows, *ShiftStarts("06:00,18:00"));
    EXPECT_EQ(report.Rows, 6);
    // Six rows make five groups of station and result, as only the two "ok" rows of L1 fall
    // together.
    ASSERT_EQ(report.Counts.size(), 5u);
    EXPECT_EQ(report.Counts[0].Station, "L1");
    EXPECT_EQ(report.Counts[0].Result, "failed");
    EXPECT_EQ(report.Counts[1].Result, "ok");
    EXPECT_EQ(report.Counts[1].Rows, 2);
    // "Device not ack" is summed over both stations to 2; the other two rows that are not ok make
    // one cause each.
    ASSERT_EQ(report.Causes.size(), 3u);
    EXPECT_EQ(report.Causes[0].ErrorText, "Device not ack") << "the most frequent first";
    EXPECT_EQ(report.Causes[0].Rows, 2);
    // 05:59:59 still belongs to the night shift that began at 18:00 the day before.
    ASSERT_EQ(report.Shifts.size(), 2u);
    EXPECT_EQ(report.Shifts[0].Period, "2027-01-02 18:00");
    EXPECT_EQ(report.Shifts[0].Jobs, 3);
    EXPECT_EQ(report.Shifts[0].Ok, 2);
    EXPECT_EQ(report.Shifts[1].Period, "2027-01-03 06:00");
    EXPECT_EQ(report.Shifts[1].Jobs, 2) << "a device that is not the instrument got no job";
    EXPECT_EQ(report.Shifts[1].Ok, 0);
    // The hours 23, 05, 06 and 07; the two rows from 23:10 and 23:40 share the first.
    ASSERT_EQ(report.Hours.size(), 4u);
    EXPECT_EQ(report.Hours[0].Period, "2027-01-02 23:00");
    EXPECT_EQ(report.Hours[0].Jobs, 2);
    // A repeat needs the same port and the same answer. L2 used /dev/p1 too, but with other
    // answers.
    ASSERT_EQ(report.Repeats.size(), 1u);
    EXPECT_EQ(report.Repeats[0].Port, "/dev/p1");
    EXPECT_EQ(report.Repeats[0].DeviceAnswer, "3231");
    EXPECT_EQ(report.Repeats[0].Results, "failed, ok");

    const TShiftReport day = MakeShiftReport(rows, *ShiftStarts("06:00,18:00"), "2027-01-03");
    // A row belongs to the day its shift began, so 05:59:59 on the 3rd counts for the 2nd and
    // three rows remain.
    EXPECT_EQ(day.Rows, 3);
    // Without shift starts a shift is the calendar day, so 05:59:59 now counts on the 3rd: three
    // jobs, with the 06:30 row left out.
    const TShiftReport days = MakeShiftReport(rows, {});
    ASSERT_EQ(days.Shifts.size(), 2u);
    EXPECT_EQ(days.Shifts[1].Period, "2027-01-03 00:00");
    EXPECT_EQ(days.Shifts[1].Jobs, 3);
}

} // namespace
} // namespace qx715
