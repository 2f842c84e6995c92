// qx715 report: a shift's record from the stations' logs or from the line's database, as a
// table, CSV or JSON.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/ReportText.h"
#include "station/record/ConnectionText.h"
#include "station/record/ReportRows.h"
#include "station/rules/ExitStatus.h"
#include "station/text/DisplayText.h"

#include <CLI/CLI.hpp>

namespace qx715::cli {

namespace {

constexpr const char *REPORT_EXAMPLES = R"(
Examples:
  qx715 report line1.csv line2.csv line3.csv
  qx715 report *.csv --shift 08:00,16:00,00:00 --day 2027-01-03
  qx715 report --db LineDsn --json)";

class TReportCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
        CLI::App *sub = app.add_subcommand(
            "report", "Sum up a shift from the stations' logs or from the line's database");
        sub->add_option("LOG", FLogs, "Station logs (.csv of any version, .jsonl)")
            ->type_name("FILE");
        sub->add_option("--db", FDb, "The line's database (an ODBC connection string or a DSN)")
            ->type_name("CONNECTION");
        sub->add_option("--shift", FShift, "Shift starts, local time (default: a shift is a day)")
            ->type_name("HH:MM,...");
        sub->add_option("--day", FDay, "Only the shifts that start this day")
            ->type_name("YYYY-MM-DD");
        CLI::Option *csv = sub->add_flag("--csv", FCsv, "CSV, a table per section");
        sub->add_flag("--json", FJson, "One JSON object")->excludes(csv);
        sub->footer(REPORT_EXAMPLES);
        return sub;
    }

    int Run(TCliEnv &env) override {
        if (FLogs.empty() && FDb.empty())
            return Usage(env, "report: name station logs, or the database with --db");
        std::vector<int> starts;
        if (!FShift.empty()) {
            const auto parsed = ShiftStarts(FShift);
            if (!parsed)
                return Usage(env, "--shift " + Printable(FShift) +
                                      ": shift starts as HH:MM, separated by commas "
                                      "(08:00,16:00,00:00)");
            starts = *parsed;
        }
        if (!FDay.empty() && (FDay.size() != 10 || FDay[4] != '-' || FDay[7] != '-'))
            return Usage(env, "--day " + Printable(FDay) + ": a date as YYYY-MM-DD");
        std::vector<TReportRow> rows;
        for (const std::string &log : FLogs)
            if (const std::string problem = ReadLogRows(log, rows); !problem.empty())
                return Usage(env, Printable(log) + ": " + problem);
        if (!FDb.empty())
            if (const std::string problem = ReadTableRows(FDb, rows); !problem.empty()) {
                env.Err << "qx715: database " << Printable(MaskedConnection(FDb)) << ": "
                        << Printable(problem) << '\n';
                return EXIT_JOB_FAILED;
            }
        const TShiftReport report = MakeShiftReport(rows, starts, FDay);
        if (FJson)
            env.Out << ReportJson(report) << '\n';
        else if (FCsv)
            env.Out << ReportCsv(report);
        else
            env.Out << ReportTable(report);
        return EXIT_OK;
    }

private:
    std::vector<std::string> FLogs;
    std::string FDb, FShift, FDay;
    bool FCsv = false, FJson = false;
};

} // namespace

std::unique_ptr<TCommand> MakeReportCommand() {
    return std::make_unique<TReportCommand>();
}

} // namespace qx715::cli
