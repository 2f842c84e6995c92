// The report's sections, laid out.
#include "cli/commands/ReportText.h"

#include "station/record/StationLog.h"
#include "station/text/DisplayText.h"
#include "station/text/JsonLine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace qx715::cli {

namespace {

using TTable = std::vector<std::vector<std::string>>; // the header first

// A whole number stays a number; only text is guarded against spreadsheet formulas.
bool IsNumber(const std::string &cell) {
    const std::size_t digits = cell.rfind('-', 0) == 0 ? 1 : 0;
    return cell.size() > digits &&
           cell.find_first_not_of("0123456789", digits) == std::string::npos;
}

std::string Yield(const TYieldLine &line) {
    if (line.Jobs == 0)
        return "-";
    return std::to_string(static_cast<int>(std::lround(100.0 * line.Ok / line.Jobs))) + "%";
}

// The sections as tables: name, then header and rows.
std::vector<std::pair<std::string, TTable>> Sections(const TShiftReport &r) {
    std::vector<std::pair<std::string, TTable>> sections;
    TTable counts = {{"station", "file", "sha256", "result", "rows"}};
    for (const TCountLine &c : r.Counts)
        counts.push_back(
            {c.Station, c.File, c.Sha256.substr(0, 12), c.Result, std::to_string(c.Rows)});
    sections.emplace_back("rows by station, image and result", counts);
    TTable causes = {{"result", "error_code", "error_text", "rows"}};
    for (const TCauseLine &c : r.Causes)
        causes.push_back({c.Result, c.ErrorCode, c.ErrorText, std::to_string(c.Rows)});
    sections.emplace_back("failures by cause", causes);
    for (const auto &[name, lines] :
         {std::pair{"yield per hour", &r.Hours}, std::pair{"yield per shift", &r.Shifts}}) {
        TTable yield = {
            {name == std::string("yield per hour") ? "hour" : "shift", "jobs", "ok", "yield"}};
        for (const TYieldLine &y : *lines)
            yield.push_back({y.Period, std::to_string(y.Jobs), std::to_string(y.Ok), Yield(y)});
        sections.emplace_back(name, yield);
    }
    TTable repeats = {{"station", "port", "device_answer", "jobs", "results"}};
    for (const TRepeatLine &p : r.Repeats)
        repeats.push_back({p.Station, p.Port, p.DeviceAnswer, std::to_string(p.Jobs), p.Results});
    sections.emplace_back("instruments whose port saw more than one job", repeats);
    return sections;
}

} // namespace

std::string ReportTable(const TShiftReport &report) {
    std::string out = std::to_string(report.Rows) + " rows\n";
    for (const auto &[name, table] : Sections(report)) {
        out += "\n" + name + (table.size() == 1 ? ": none\n" : ":\n");
        if (table.size() == 1)
            continue;
        std::vector<std::size_t> widths(table[0].size(), 0);
        std::vector<std::vector<std::string>> shown;
        for (const auto &row : table) {
            auto &cells = shown.emplace_back();
            for (std::size_t c = 0; c < row.size(); ++c) {
                cells.push_back(Printable(row[c]));
                widths[c] = std::max(widths[c], DisplayWidth(cells.back()));
            }
        }
        for (const auto &cells : shown) {
            std::string line = "  ";
            for (std::size_t c = 0; c < cells.size(); ++c) {
                line += cells[c];
                if (c + 1 < cells.size())
                    line += std::string(widths[c] - DisplayWidth(cells[c]) + 2, ' ');
            }
            out += line + "\n";
        }
    }
    return out;
}

std::string ReportCsv(const TShiftReport &report) {
    std::string out;
    for (const auto &[name, table] : Sections(report)) {
        out.append(out.empty() ? "" : "\r\n").append(CsvField(name)).append("\r\n");
        for (const auto &row : table) {
            for (std::size_t c = 0; c < row.size(); ++c)
                out.append(c ? "," : "")
                    .append(CsvField(IsNumber(row[c]) ? row[c] : CsvText(row[c])));
            out += "\r\n";
        }
    }
    return out;
}

std::string ReportJson(const TShiftReport &r) {
    nlohmann::ordered_json out;
    out["rows"] = r.Rows;
    out["counts"] = nlohmann::json::array();
    for (const TCountLine &c : r.Counts)
        out["counts"].push_back({{"station", c.Station},
                                 {"file", c.File},
                                 {"sha256", c.Sha256},
                                 {"result", c.Result},
                                 {"rows", c.Rows}});
    out["causes"] = nlohmann::json::array();
    for (const TCauseLine &c : r.Causes)
        out["causes"].push_back({{"result", c.Result},
                                 {"error_code", c.ErrorCode},
                                 {"error_text", c.ErrorText},
                                 {"rows", c.Rows}});
    for (const auto &[key, lines] :
         {std::pair{"hours", &r.Hours}, std::pair{"shifts", &r.Shifts}}) {
        out[key] = nlohmann::json::array();
        for (const TYieldLine &y : *lines)
            out[key].push_back({{"period", y.Period}, {"jobs", y.Jobs}, {"ok", y.Ok}});
    }
    out["repeats"] = nlohmann::json::array();
    for (const TRepeatLine &p : r.Repeats)
        out["repeats"].push_back({{"station", p.Station},
                                  {"port", p.Port},
                                  {"device_answer", p.DeviceAnswer},
                                  {"jobs", p.Jobs},
                                  {"results", p.Results}});
    return JsonLine(out);
}

} // namespace qx715::cli
