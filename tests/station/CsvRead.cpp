// A small RFC 4180 reader, strict about the record ends the log writes (CR LF).
#include "CsvRead.h"

#include <gtest/gtest.h>

namespace qx715::cli {

// Walks the text once, building a field, then a record, then the list; quoted switches off the
// meaning of commas and line ends, and any notes input since the last record end. Empty text gives
// no records, and a CR without LF stays in the field.
std::vector<std::vector<std::string>> ParseCsv(const std::string &text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote stands for one, so "a""b" reads as a"b; the extra step skips its
            // second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            ++i;
            // The continue keeps any false, so a text ending here passes the final check.
            any = false;
            continue;
        } else {
            field += c;
        }
        any = true;
    }
    EXPECT_FALSE(any || quoted) << "the text does not end with a whole record";
    return records;
}

} // namespace qx715::cli
