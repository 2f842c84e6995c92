// The station log's two line formats, its time stamps, and the append.
#include "station/record/StationLog.h"
#include "station/platform/AppendFile.h"
#include "station/record/FreeLogName.h"
#include "station/record/RecordColumns.h"
#include "station/text/HexText.h"
#include "station/text/JsonLine.h"

#include "link/trace/LocalTime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace qx715 {

namespace {

// UTF-8's byte-order mark: without it Excel reads a CSV in the machine's ANSI code page.
constexpr const char *UTF8_BOM = "\xEF\xBB\xBF";

// The unsigned char matters: std::tolower is undefined for the negative values that bytes above
// 127 have where plain char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The size is compared first, since the subtraction would wrap for a text shorter than end.
bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string SecondsText(double seconds) {
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Good for 0 to 99: 7 gives "07". Outside that range the characters would not be digits.
std::string TwoDigits(long value) {
    return std::string(1, static_cast<char>('0' + value / 10)) +
           static_cast<char>('0' + value % 10);
}

} // namespace

std::optional<EStationLogFormat> StationLogFormatFor(const std::string &path) {
    const std::string name = Lower(path);
    if (EndsWith(name, ".csv"))
        return EStationLogFormat::Csv;
    if (EndsWith(name, ".jsonl") || EndsWith(name, ".ndjson"))
        return EStationLogFormat::JsonLines;
    return std::nullopt;
}

// The text a "b" comes out as "a ""b""". An empty text stays empty and unquoted.
std::string CsvField(const std::string &text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Looks at the first character alone, so the text "-5" becomes "'-5"; that is why StationCsvLine
// keeps its numbers out of this. It has to run before CsvField, whose opening quote would hide
// that character.
std::string CsvText(const std::string &text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        return "'" + text;
    return text;
}

// Splits the line at its commas, without undoing quotes, and reports the first column that
// differs. With a,b,c here and a,c there the answer is: column 2 is 'c' there and 'b' here.
std::string CsvHeaderDifference(const std::string &firstLine) {
    std::vector<std::string> theirs;
    std::string cell;
    // The added comma closes the last cell, which would be lost without it. The CR that
    // std::getline leaves at the line's end is dropped.
    for (char c : firstLine + ",") {
        if (c == ',') {
            theirs.push_back(cell);
            cell.clear();
        } else if (c != '\r' && c != '\n') {
            cell += c;
        }
    }
    std::vector<std::string> ours;
    for (const TRecordColumn &column : RECORD_COLUMNS)
        ours.emplace_back(column.Name);
    if (theirs == ours)
        return {};
    for (std::size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        const std::string mine = i < ours.size() ? ours[i] : "";
        const std::string its = i < theirs.size() ? theirs[i] : "";
        if (mine == its)
            continue;
        std::string text = "column " + std::to_string(i + 1) + " is '";
        if (mine.empty())
            return text.append(its).append("' there and none here");
        if (its.empty())
            return text.append(mine).append("' here and missing there");
        return text.append(its).append("' there and '").append(mine).append("' here");
    }
    return {};
}

std::string StationCsvHeader() {
    std::string line;
    for (const TRecordColumn &column : RECORD_COLUMNS) {
        if (!line.empty())
            line += ',';
        line += column.Name;
    }
    return line + "\r\n";
}

// The values must stand in the order of RECORD_COLUMNS, or they land under the wrong names. The id
// has to stay last, because SpoolRows takes the last cell as the row's id.
std::string StationCsvLine(const TStationRecord &r) {
    // Text from outside (names, messages) could be a formula; the numbers stay numbers.
    const std::string fields[] = {CsvText(r.Time),
                                  CsvText(r.LocalTime),
                                  CsvText(r.Station),
                                  CsvText(r.Port),
                                  CsvText(r.Adapter),
                                  HexText(r.DeviceAnswer),
                                  CsvText(r.Job),
                                  CsvText(r.File),
                                  std::to_string(r.Size),
                                  CsvText(r.Sha256),
                                  CsvText(r.Result),
                                  std::to_string(r.ErrorCode),
                                  CsvText(r.ErrorText),
                                  std::to_string(r.Bytes),
                                  SecondsText(r.Seconds),
                                  std::to_string(r.Retries),
                                  CsvText(r.Trace),
                                  CsvText(r.TraceError),
                                  std::to_string(r.Resends),
                                  CsvText(r.Id)};
    // Catches a column added or removed on one side, but not two columns swapped.
    static_assert(std::size(fields) == RECORD_COLUMN_COUNT);
    std::string line;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0)
            line += ',';
        line += CsvField(fields[i]);
    }
    return line + "\r\n";
}

// ordered_json keeps the keys in the order they are set here; nlohmann's plain json would sort
// them.
std::string StationJsonLine(const TStationRecord &r) {
    nlohmann::ordered_json line;
    line["time"] = r.Time;
    line["local_time"] = r.LocalTime;
    line["station"] = r.Station;
    line["port"] = r.Port;
    line["adapter"] = r.Adapter;
    line["device_answer"] = HexText(r.DeviceAnswer);
    line["job"] = r.Job;
    line["file"] = r.File;
    line["size"] = r.Size;
    line["sha256"] = r.Sha256;
    line["result"] = r.Result;
    line["error_code"] = r.ErrorCode;
    line["error_text"] = r.ErrorText;
    line["bytes"] = r.Bytes;
    // Rounded to milliseconds, but kept a number: 1.23456 becomes 1.235.
    line["seconds"] = std::round(r.Seconds * 1000) / 1000;
    line["retries"] = r.Retries;
    line["trace"] = r.Trace;
    line["trace_error"] = r.TraceError;
    line["resends"] = r.Resends;
    line["id"] = r.Id;
    // A port name need not be UTF-8 on Linux; such bytes become U+FFFD rather than no line.
    return JsonLine(line) + "\n";
}

// Shifts the UTC seconds by the offset and reads the calendar fields of the result: 0 with an
// offset of 60 gives "1970-01-01T01:00:00+01:00". An offset of 0 gets a plus sign.
std::string IsoTimeText(std::time_t utcSeconds, int offsetMinutes) {
    using namespace std::chrono;
    const sys_seconds local{seconds{utcSeconds + std::time_t{offsetMinutes} * 60}};
    // floor goes to the earlier midnight even before 1970, so the time of day is never negative.
    const sys_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{local - day};
    // The sign is written separately, so hours and minutes come from the absolute value: -210
    // gives "-03:30".
    const int absolute = std::abs(offsetMinutes);
    return std::to_string(static_cast<int>(date.year())) + '-' +
           TwoDigits(static_cast<unsigned>(date.month())) + '-' +
           TwoDigits(static_cast<unsigned>(date.day())) + 'T' + TwoDigits(time.hours().count()) +
           ':' + TwoDigits(time.minutes().count()) + ':' + TwoDigits(time.seconds().count()) +
           (offsetMinutes < 0 ? '-' : '+') + TwoDigits(absolute / 60) + ':' +
           TwoDigits(absolute % 60);
}

// Drops the offset after the seconds and puts a space for the T. A text under 19 characters holds
// no full time and is returned as it is.
std::string SpreadsheetTime(const std::string &isoTime) {
    if (isoTime.size() < 19)
        return isoTime;
    std::string text = isoTime.substr(0, 19);
    text[10] = ' ';
    return text;
}

std::string IsoLocalTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(time);
    std::tm local{};
    PlatformLocalTime(secs, local);
    // The offset is the local clock read as if it were UTC, less the real UTC.
    const sys_days day = sys_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    // A local clock at 14:00 when UTC is 12:00 gives a difference of 7200 seconds, so an offset of
    // 120 minutes.
    const std::time_t asUtc = system_clock::to_time_t(
        day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec});
    return IsoTimeText(secs, static_cast<int>((asUtc - secs) / 60));
}

TStationLog::TStationLog(std::string path) : FPath(std::move(path)) {
    const std::optional<EStationLogFormat> format = StationLogFormatFor(FPath);
    if (!format)
        throw std::invalid_argument("the station log must end in .csv, .jsonl or .ndjson: " +
                                    FPath);
    FFormat = *format;
}

// The order of the checks counts: the kind of file before anything is written to it, then an
// append of nothing, and the header last, when a new file has one too. A JSON log is done after
// the append, as it has no header.
std::optional<TSetupProblem> TStationLog::Open() const {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::u8path(FPath);
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return SetupProblem(TSetupProblemKind::spLogNotFile, FPath, "not a regular file");
    // Creates it, with its header when it is new; nothing is written to a file with lines.
    if (const TAppendProblem problem = AppendLines(""); !problem.empty())
        return SetupProblem(TSetupProblemKind::spLogUnwritable, FPath, problem.Text, problem.Cause);
    if (FFormat != EStationLogFormat::Csv)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    // Otherwise the mark's three bytes would count as part of the first column's name, and the
    // header would seem to differ.
    if (first.rfind(UTF8_BOM, 0) == 0)
        first.erase(0, 3);
    if (const std::string difference = CsvHeaderDifference(first); !difference.empty())
        return SetupProblem(TSetupProblemKind::spLogHeader, FPath,
                            "its header differs from this version's (" + difference +
                                "); rows never go under another header: name a new file, "
                                "such as " +
                                FreeLogName(FPath));
    return std::nullopt;
}

std::string TStationLog::Line(const TStationRecord &record) const {
    return FFormat == EStationLogFormat::Csv ? StationCsvLine(record) : StationJsonLine(record);
}

// The header goes along with each append, for a file that is new or empty. The byte-order mark
// leads it and is no part of StationCsvHeader, so Open has to strip it before comparing. A JSON
// log passes an empty header.
TAppendProblem TStationLog::AppendLines(const std::string &lines) const {
    return AppendWhole(
        FPath, FFormat == EStationLogFormat::Csv ? UTF8_BOM + StationCsvHeader() : "", lines);
}

} // namespace qx715
