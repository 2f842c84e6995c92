// Station trace names.
#include "station/StationTrace.h"

#include "station/text/DisplayText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace qx715 {

// Builds the file name of a job's trace from the adapter's name and the start time. The name is
// first made fit for a file system, then shortened around a hash if it is too long, and last
// joined to the time stamp. UniqueTraceName is a separate step that the caller takes with its own
// test for names in use.
std::string SafeFileNamePart(const std::string &name) {
    constexpr std::string_view RESERVED = "<>:\"/\\|?*";
    std::string safe;
    for (std::size_t at = 0; at < name.size();) {
        // A length of 0 is raised to 1, so the loop moves on even at a byte that starts no
        // sequence.
        const std::size_t n = std::max<std::size_t>(Utf8SequenceLength(name, at), 1);
        const std::string piece = name.substr(at, n);
        at += n;
        if (Printable(piece) != piece || RESERVED.find(piece) != std::string_view::npos)
            safe += '-';
        else if (piece == " ")
            safe += '_';
        else
            safe += piece;
    }
    while (!safe.empty() && safe.back() == '.')
        safe.pop_back();
    // A name that is empty or made of dots alone ends up here with nothing left.
    return safe.empty() ? "port" : safe;
}

namespace {

// Where a cut at most at bytes leaves whole UTF-8 sequences before it.
std::size_t CutAt(const std::string &text, std::size_t bytes) {
    // Bytes of the form 10xxxxxx continue a sequence, so the cut moves back to the byte that
    // starts it.
    while (bytes > 0 && bytes < text.size() &&
           (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return bytes;
}

std::string ShortenedName(const std::string &safe, const std::string &adapter) {
    if (safe.size() <= TRACE_ADAPTER_BYTES)
        return safe;
    // Hashing adapter rather than safe keeps apart long names that differ only in characters
    // replaced by the same sign.
    std::uint32_t hash = 2166136261u; // FNV-1a of the name as it came
    for (unsigned char c : adapter)
        hash = (hash ^ c) * 16777619u;
    char middle[16];
    std::snprintf(middle, sizeof middle, "~%08x~", static_cast<unsigned>(hash));
    const std::size_t head = CutAt(safe, 40);
    // 40 bytes of head, 10 of "~hash~" and 70 of tail make 120. For a 200-byte name the tail
    // starts at byte 130; moving it forward to a whole sequence only shortens the result.
    std::size_t tail = safe.size() - (TRACE_ADAPTER_BYTES - 40 - 10);
    while (tail < safe.size() && (static_cast<unsigned char>(safe[tail]) & 0xC0) == 0x80)
        ++tail;
    return safe.substr(0, head) + middle + safe.substr(tail);
}

} // namespace

std::string StationTraceName(const std::string &adapter, const std::tm &start) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", start.tm_year + 1900,
                  start.tm_mon + 1, start.tm_mday, start.tm_hour, start.tm_min, start.tm_sec);
    return "debug-" + ShortenedName(SafeFileNamePart(adapter), adapter) + "-" + stamp + ".log";
}

std::string UniqueTraceName(const std::string &name,
                            const std::function<bool(const std::string &)> &taken) {
    constexpr std::string_view EXTENSION = ".log";
    const bool withExtension =
        name.size() >= EXTENSION.size() &&
        name.compare(name.size() - EXTENSION.size(), EXTENSION.size(), EXTENSION) == 0;
    const std::string stem = withExtension ? name.substr(0, name.size() - EXTENSION.size()) : name;
    std::string chosen = name;
    // The plain name is tried first, then "debug-a.log" becomes "debug-a-2.log", "debug-a-3.log"
    // and so on until taken says no.
    for (int n = 2; taken(chosen); ++n)
        chosen = stem + "-" + std::to_string(n) + std::string(EXTENSION);
    return chosen;
}

} // namespace qx715
