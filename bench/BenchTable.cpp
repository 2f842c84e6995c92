// The table printer.
#include "BenchTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace qx715::bench {

// Gathers rows in memory and prints them as one pipe-separated table, which has to wait for Print
// because the column widths depend on the rows. Section, Row and Note append to the same list, and
// Row also counts the misses that Missed returns. Fmt builds text in a fixed buffer, so a result
// over 511 characters is cut there.
std::string Fmt(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void TTable::Section(const std::string &title) {
    TRow row;
    row.Section = true;
    row.Cells[0] = title;
    FRows.push_back(row);
}

void TTable::Row(const std::string &measure, const std::string &bare, const std::string &engine,
                 const std::string &noTrace, const std::string &target, const std::string &met) {
    FRows.push_back({false, false, {measure, bare, engine, noTrace, target, met}});
    // Only the exact text Met(false) gives counts as a miss; an empty met does not.
    if (met == "NO")
        ++FMissed;
}

void TTable::Note(const std::string &text) {
    TRow row;
    row.Note = true;
    row.Cells[0] = text;
    FRows.push_back(row);
}

void TTable::Print() const {
    static const char *const heads[6] = {"measure",          "bare loop", "engine",
                                         "engine, no trace", "target",    "met"};
    std::size_t width[6];
    for (int c = 0; c < 6; ++c)
        width[c] = std::char_traits<char>::length(heads[c]);
    for (const TRow &row : FRows) {
        // The 4 is for the two pairs of asterisks put round a title. Notes are left out, as they
        // are printed below the table and would widen the first column.
        if (row.Section)
            width[0] = std::max(width[0], row.Cells[0].size() + 4);
        else if (!row.Note)
            for (int c = 0; c < 6; ++c)
                width[c] = std::max(width[c], row.Cells[c].size());
    }
    auto line = [&](const std::string *cells) {
        std::string out = "| ";
        for (int c = 0; c < 6; ++c) {
            std::string cell = cells[c];
            cell.resize(width[c], ' ');
            out += cell + " | ";
        }
        out.pop_back();
        std::puts(out.c_str());
    };
    const std::string head[6] = {heads[0], heads[1], heads[2], heads[3], heads[4], heads[5]};
    line(head);
    std::string rule = "|";
    // The 2 covers the space on each side of a cell: a width of 9 gives 11 dashes.
    for (int c = 0; c < 6; ++c)
        rule += std::string(width[c] + 2, '-') + "|";
    std::puts(rule.c_str());
    for (const TRow &row : FRows) {
        if (row.Section) {
            const std::string cells[6] = {"**" + row.Cells[0] + "**", "", "", "", "", ""};
            line(cells);
        } else if (!row.Note) {
            line(row.Cells);
        }
    }
    // A second pass puts the notes after the table, wherever they were added.
    for (const TRow &row : FRows)
        if (row.Note)
            std::printf("\n%s", row.Cells[0].c_str());
    std::puts("");
}

} // namespace qx715::bench
