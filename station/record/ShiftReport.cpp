// The report's sums.
#include "station/record/ShiftReport.h"

#include "station/rules/StationOutcome.h"

#include <algorithm>
#include <chrono>
#include <tuple>

namespace qx715 {

namespace {

// Sums log rows into one report. MakeShiftReport works out each row's local time and shift, counts
// the row in ordered maps, and copies those maps into the report's lists at the end. A column the
// row lacks reads as an empty cell, so shorter rows still count. The shift label begins with the
// date the shift started, and both the day filter and the grouping by shift rest on it. The starts
// must come in ascending order, as ShiftStarts returns them.
std::string Cell(const TReportRow &row, const char *name) {
    const auto at = row.find(name);
    return at == row.end() ? std::string() : at->second;
}

// The row's local clock reading "YYYY-MM-DD hh:mm:ss": its local_time, or (a log before that
// column) the ISO time's first part.
std::string LocalTime(const TReportRow &row) {
    std::string local = Cell(row, "local_time");
    if (local.size() < 19) {
        // An ISO time such as "2027-01-03T10:15:00+01:00" gives its first 19 characters, and the T
        // at index 10 becomes a space.
        local = Cell(row, "time").substr(0, 19);
        if (local.size() == 19)
            local[10] = ' ';
    }
    return local.size() >= 19 ? local.substr(0, 19) : std::string();
}

// Stops at the end of text, so a short text gives the digits it has and none gives 0; callers
// check the length first. A character that is no digit gives -1.
int Number(const std::string &text, std::size_t at, std::size_t n) {
    int value = 0;
    for (std::size_t i = at; i < at + n && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string TwoDigits(int value) {
    // Hours and minutes only: 0 to 59.
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The start of the shift that local falls in, as "YYYY-MM-DD hh:mm".
std::string ShiftOf(const std::string &local, const std::vector<int> &starts) {
    // Rows without a full time share the label "?", which no date matches.
    if (local.size() < 16)
        return "?";
    const int minute = Number(local, 11, 2) * 60 + Number(local, 14, 2);
    using namespace std::chrono;
    sys_days day = sys_days{year{Number(local, 0, 4)} / Number(local, 5, 2) / Number(local, 8, 2)};
    const std::vector<int> list = starts.empty() ? std::vector<int>{0} : starts;
    int start = -1;
    // The last start not after the minute wins, which needs the list in ascending order.
    for (int s : list)
        if (s <= minute)
            start = s;
    // With starts 360, 840 and 1320, a row at 2027-01-03 02:30 (minute 150) belongs to "2027-01-02
    // 22:00".
    if (start < 0) {
        // Before the day's first start: the last shift of the day before.
        start = list.back();
        // The day is a count of days, so the step back also crosses the end of a month or year.
        day -= days{1};
    }
    const year_month_day date{day};
    return std::to_string(static_cast<int>(date.year())) + "-" +
           TwoDigits(static_cast<int>(static_cast<unsigned>(date.month()))) + "-" +
           TwoDigits(static_cast<int>(static_cast<unsigned>(date.day()))) + " " +
           TwoDigits(start / 60) + ":" + TwoDigits(start % 60);
}

} // namespace

std::optional<std::vector<int>> ShiftStarts(const std::string &text) {
    std::vector<int> starts;
    std::size_t at = 0;
    // The bound includes text.size(), so an empty text or a trailing comma yields an empty part
    // and is refused.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        if (part.size() != 5 || part[2] != ':')
            return std::nullopt;
        const int hours = Number(part, 0, 2), minutes = Number(part, 3, 2);
        // Number's -1 for a character that is no digit fails here too.
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
            return std::nullopt;
        starts.push_back(hours * 60 + minutes);
        at = comma + 1;
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

bool IsJobResult(const std::string &result) {
    const std::optional<TSlotOutcome> outcome = OutcomeOfLogWord(result);
    return outcome && (*outcome == TSlotOutcome::soOk || IsJobFailure(*outcome));
}

TShiftReport MakeShiftReport(const std::vector<TReportRow> &rows,
                             const std::vector<int> &shiftStarts, const std::string &day) {
    TShiftReport report;
    std::map<std::tuple<std::string, std::string, std::string, std::string>, int> counts;
    std::map<std::tuple<std::string, std::string, std::string>, int> causes;
    std::map<std::string, TYieldLine> hours, shifts;
    std::map<std::tuple<std::string, std::string, std::string>, TRepeatLine> ports;
    for (const TReportRow &row : rows) {
        const std::string local = LocalTime(row);
        const std::string shift = ShiftOf(local, shiftStarts);
        // The date is that of the shift's start: for 2027-01-02, a row at 02:30 on the 3rd stays
        // in when its shift began at 22:00 the evening before.
        if (!day.empty() && shift.rfind(day, 0) != 0)
            continue;
        ++report.Rows;
        const std::string result = Cell(row, "result");
        ++counts[{Cell(row, "station"), Cell(row, "file"), Cell(row, "sha256"), result}];
        const bool ok = OutcomeOfLogWord(result) == TSlotOutcome::soOk;
        // Taken before the job filter, so a result that is no job still shows among the causes. A
        // word without an outcome is not ok either.
        if (!ok)
            ++causes[{result, Cell(row, "error_code"), Cell(row, "error_text")}];
        if (!IsJobResult(result))
            continue;
        const std::string hour = local.empty() ? "?" : local.substr(0, 13) + ":00";
        for (auto *period : {&hours[hour], &shifts[shift]}) {
            ++period->Jobs;
            period->Ok += ok;
        }
        // The device's answer is part of the key, so another answer on the same port starts a line
        // of its own.
        TRepeatLine &port =
            ports[{Cell(row, "station"), Cell(row, "port"), Cell(row, "device_answer")}];
        ++port.Jobs;
        port.Results.append(port.Results.empty() ? "" : ", ").append(result);
    }
    for (const auto &[key, n] : counts)
        report.Counts.push_back(
            {std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), n});
    // Pushed in key order, which the stable sort below keeps among causes of equal count.
    for (const auto &[key, n] : causes)
        report.Causes.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), n});
    // The most frequent cause first.
    std::stable_sort(report.Causes.begin(), report.Causes.end(),
                     [](const TCauseLine &a, const TCauseLine &b) { return a.Rows > b.Rows; });
    for (auto &[period, line] : hours) {
        line.Period = period;
        report.Hours.push_back(line);
    }
    for (auto &[period, line] : shifts) {
        line.Period = period;
        report.Shifts.push_back(line);
    }
    for (auto &[key, line] : ports) {
        if (line.Jobs < 2)
            continue;
        line.Station = std::get<0>(key);
        line.Port = std::get<1>(key);
        line.DeviceAnswer = std::get<2>(key);
        report.Repeats.push_back(line);
    }
    return report;
}

} // namespace qx715
