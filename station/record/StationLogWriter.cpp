// The log's rows with the ones kept before them, in one write.
#include "station/record/StationLogWriter.h"

namespace qx715 {

TStationLogWriter::TStationLogWriter(const TStationLog &log,
                                     std::function<TAppendProblem(const std::string &)> append)
    : FLog(log), FAppend(std::move(append)) {
    if (!FAppend)
        FAppend = [this](const std::string &lines) { return FLog.AppendLines(lines); };
}

TAppendProblem TStationLogWriter::Add(const TStationRecord &record) {
    FKept.push_back(FLog.Line(record));
    return Retry();
}

TAppendProblem TStationLogWriter::Retry() {
    if (FKept.empty())
        return {};
    std::string lines;
    for (const std::string &line : FKept)
        lines += line;
    // All or nothing: a row is never in the log twice, and the order stays.
    TAppendProblem problem = FAppend(lines);
    if (problem.empty())
        FKept.clear();
    return problem;
}

} // namespace qx715
