// The bench's one table: a row a measure, the bare loop beside the engine, the target, met.
#pragma once

#include <string>
#include <vector>

namespace qx715::bench {

// printf into a std::string.
std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

class TTable {
public:
    void Section(const std::string &title);
    // met: "yes", "NO", or "" where there is no target.
    void Row(const std::string &measure, const std::string &bare, const std::string &engine,
             const std::string &noTrace, const std::string &target, const std::string &met);
    void Note(const std::string &text);
    void Print() const;
    int Missed() const { return FMissed; }

private:
    struct TRow {
        bool Section = false, Note = false;
        std::string Cells[6];
    };
    std::vector<TRow> FRows;
    int FMissed = 0;
};

inline std::string Met(bool ok) {
    return ok ? "yes" : "NO";
}

} // namespace qx715::bench
