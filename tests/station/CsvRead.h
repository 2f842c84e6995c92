// The station log's CSV read back as a spreadsheet would, for the tests.
#pragma once

#include <string>
#include <vector>

namespace qx715::cli {

// RFC 4180 read back: records of fields, quoted fields may hold commas, quotes and line ends.
// A text that does not end with a whole record fails the calling test.
std::vector<std::vector<std::string>> ParseCsv(const std::string &text);

} // namespace qx715::cli
