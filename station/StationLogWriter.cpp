// The log's rows with the ones kept before them, in one write.
#include "station/StationLogWriter.h"

namespace qx715 {

TStationLogWriter::TStationLogWriter(const TStationLog &log,
                                     std::function<std::string(const std::string &)> append)
    : FLog(log), FAppend(std::move(append)) {
    if (!FAppend)
        FAppend = [this](const std::string &lines) { return FLog.AppendLines(lines); };
}

std::string TStationLogWriter::Add(const TStationRecord &record) {
    FKept.push_back(FLog.Line(record));
    return Retry();
}

std::string TStationLogWriter::Retry() {
    if (FKept.empty())
        return {};
    std::string lines;
    for (const std::string &line : FKept)
        lines += line;
    // All or nothing: a row is never in the log twice, and the order stays.
    std::string problem = FAppend(lines);
    if (problem.empty())
        FKept.clear();
    return problem;
}

} // namespace qx715
