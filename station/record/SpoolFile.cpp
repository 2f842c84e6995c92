// The spool's rows and its mark.
#include "station/record/SpoolFile.h"

#include "station/record/CsvRecords.h"
#include "station/record/RecordColumns.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qx715 {

namespace {

// Keeps the place up to which the log is confirmed and finds the rows after it. The mark from
// ReadSpoolMark is checked against the log's text by ResumeOffset, which gives SpoolRows its
// start; a row's End and Id then make the next mark for WriteSpoolMark. The mark file holds three
// lines: this tag, the offset and the id. Another first line reads as no mark.
constexpr const char *MARK_TAG = "qx715-sent 1";

} // namespace

std::string SpoolMarkPath(const std::string &logPath) {
    return logPath + ".sent";
}

TSpoolMark ReadSpoolMark(const std::string &markPath) {
    std::ifstream in(std::filesystem::u8path(markPath), std::ios::binary);
    std::string tag, offset, id;
    if (!std::getline(in, tag) || tag != MARK_TAG || !std::getline(in, offset) ||
        !std::getline(in, id))
        return {};
    TSpoolMark mark;
    const auto [end, error] =
        std::from_chars(offset.data(), offset.data() + offset.size(), mark.Offset);
    // The whole line must be digits: "120x" parses as 120 but leaves end short of the line's end,
    // and counts as no mark.
    if (error != std::errc() || end != offset.data() + offset.size())
        return {};
    mark.Id = id;
    return mark;
}

std::string WriteSpoolMark(const std::string &markPath, const TSpoolMark &mark) {
    const std::filesystem::path path = std::filesystem::u8path(markPath);
    std::filesystem::path part = path;
    // The new mark is written beside the old one, so a failed write leaves the old one untouched.
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << MARK_TAG << '\n' << mark.Offset << '\n' << mark.Id << '\n';
        out.flush();
        if (!out)
            return "cannot be written";
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    return ec ? ec.message() : std::string();
}

std::size_t ResumeOffset(const std::string &logText, const TSpoolMark &mark) {
    const std::size_t bom = Utf8BomLength(logText);
    const std::size_t headerEnd = logText.find('\n', bom);
    const std::size_t first = headerEnd == std::string::npos ? logText.size() : headerEnd + 1;
    if (mark.Offset == 0 || mark.Offset > logText.size())
        return first;
    // The mark's row must end there: the row that ends at the mark carries its id last.
    std::size_t skipped = 0;
    // An offset inside a row, or at the end of a row with another id, falls back to the first row.
    for (const TSpoolRow &row : SpoolRows(logText, first, skipped))
        if (row.End == mark.Offset)
            return row.Id == mark.Id ? row.End : first;
    return first;
}

std::vector<TSpoolRow> SpoolRows(const std::string &text, std::size_t from, std::size_t &skipped) {
    std::vector<TSpoolRow> rows;
    for (TCsvRecord &record : CsvRecords(text, from)) {
        if (record.Fields.size() != RECORD_COLUMN_COUNT) {
            // Added to and not reset, so a caller can sum over several calls.
            ++skipped;
            continue;
        }
        TSpoolRow &row = rows.emplace_back();
        // Read before Fields is moved out of the record below.
        row.Id = CsvTextValue(record.Fields.back());
        row.End = record.End;
        row.Fields = std::move(record.Fields);
    }
    return rows;
}

std::string ReadLogFrom(const std::string &logPath, std::uint64_t offset) {
    std::ifstream in(std::filesystem::u8path(logPath), std::ios::binary);
    if (!in)
        return {};
    // With a nonzero offset the text starts there, so row ends found in it count from that offset,
    // not from the log's start.
    in.seekg(static_cast<std::streamoff>(offset));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace qx715
