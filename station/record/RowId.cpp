// Row ids.
#include "station/record/RowId.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace qx715 {

// Makes row ids from a station, a run text and a counter. The run text is fixed once, when TRowIds
// is constructed, and Next only raises the counter, so ids from one object differ in their last
// part alone.
std::string RunIdText(std::time_t utcStart, std::uint32_t tag) {
    using namespace std::chrono;
    const sys_seconds at{seconds{utcStart}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[40];
    // Zero padding keeps each field's width, so run texts sort by start time as plain text.
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ-%08x",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<unsigned>(tag));
    return text;
}

std::string RowIdText(const std::string &station, const std::string &run, std::uint64_t sequence) {
    return station + "/" + run + "/" + std::to_string(sequence);
}

TRowIds::TRowIds(std::string station) : FStation(std::move(station)) {
    std::random_device random;
    FRun = RunIdText(std::time(nullptr), static_cast<std::uint32_t>(random()));
}

} // namespace qx715
