// RFC 4180 read by a small state machine over the bytes.
#include "station/record/CsvRecords.h"

#include <string_view>

namespace qx715 {

// Works byte by byte, which suits UTF-8 because no byte of a multi-byte character equals a comma,
// quote or line end. From offset 0, the ten bytes of a,"b""c" with CR LF give the fields a and b"c
// and an End of 10.
std::vector<TCsvRecord> CsvRecords(const std::string &text, std::size_t from) {
    std::vector<TCsvRecord> records;
    TCsvRecord record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.Fields.push_back(std::move(field));
            // A moved-from string has no promised content, so it is cleared before the next field.
            field.clear();
        } else if (c == '\n') {
            if (!field.empty() && field.back() == '\r')
                field.pop_back();
            record.Fields.push_back(std::move(field));
            field.clear();
            record.End = i + 1;
            records.push_back(std::move(record));
            record = {};
        } else {
            field += c;
        }
    }
    return records;
}

std::string CsvTextValue(const std::string &cell) {
    // '=1+2 becomes =1+2, while 'abc keeps its apostrophe because no formula character follows it.
    if (cell.size() >= 2 && cell[0] == '\'' &&
        std::string_view("=+-@\t\r").find(cell[1]) != std::string_view::npos)
        return cell.substr(1);
    return cell;
}

std::size_t Utf8BomLength(const std::string &text) {
    // Searching backwards from position 0 tests the start alone.
    return text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
}

} // namespace qx715
