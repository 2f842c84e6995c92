// The row's own name, "station/run/sequence": the station's --station, the run (its start in UTC
// and a random tag, so two runs never share one, not even two stations started in the same
// second on one PC), and the row's number in the run from 1. The table's unique key.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qx715 {

// "20270103T104200Z-1a2b3c4d".
std::string RunIdText(std::time_t utcStart, std::uint32_t tag);
std::string RowIdText(const std::string &station, const std::string &run, std::uint64_t sequence);

class TRowIds {
public:
    // A new run at now, with a tag from the system's random source.
    explicit TRowIds(std::string station);
    std::string Next() { return RowIdText(FStation, FRun, ++FSequence); }
    const std::string &Run() const { return FRun; }

private:
    std::string FStation;
    std::string FRun;
    std::uint64_t FSequence = 0;
};

} // namespace qx715
