// The station's CSV log read back: RFC 4180 records (quoted fields may hold commas, quotes and
// line ends), each with the offset just past its line end, so a reader can go on from there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qx715 {

struct TCsvRecord {
    std::vector<std::string> Fields;
    std::size_t End = 0; // offset in the text just past the record's line end
};

// The whole records in text from offset from on; a last record without its line end (a line
// being written) is left for the next read.
std::vector<TCsvRecord> CsvRecords(const std::string &text, std::size_t from = 0);

// A text cell as the log wrote it, with the apostrophe that kept a spreadsheet from evaluating
// it taken off again.
std::string CsvTextValue(const std::string &cell);

// The byte-order mark the log begins with, when it is there: its length (3), else 0.
std::size_t Utf8BomLength(const std::string &text);

} // namespace qx715
