// Station trace names.
#include "StationTrace.h"

#include <cstdio>
#include <string_view>

namespace qx715::cli {

// Builds trace file names in two steps: the cleaned adapter name and the start time give a base
// name, then numbered variants are tried until the caller's test finds one free.
std::string SafeFileNamePart(const std::string &name) {
    constexpr std::string_view RESERVED = "<>:\"/\\|?*";
    std::string safe;
    for (char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the < 0x20 test
        // and turn into '-'.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || RESERVED.find(c) != std::string_view::npos)
            safe += '-';
        else if (c == ' ')
            safe += '_';
        else
            safe += c;
    }
    while (!safe.empty() && safe.back() == '.')
        safe.pop_back();
    return safe.empty() ? "port" : safe;
}

std::string StationTraceName(const std::string &adapter, const std::tm &start) {
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 202401.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", start.tm_year + 1900,
                  start.tm_mon + 1, start.tm_mday, start.tm_hour, start.tm_min, start.tm_sec);
    return "debug-" + SafeFileNamePart(adapter) + "-" + stamp + ".log";
}

std::string UniqueTraceName(const std::string &name,
                            const std::function<bool(const std::string &)> &taken) {
    constexpr std::string_view EXTENSION = ".log";
    const bool withExtension =
        name.size() >= EXTENSION.size() &&
        name.compare(name.size() - EXTENSION.size(), EXTENSION.size(), EXTENSION) == 0;
    const std::string stem = withExtension ? name.substr(0, name.size() - EXTENSION.size()) : name;
    std::string chosen = name;
    // With "a.log" and "a-2.log" taken the result is "a-3.log"; the loop ends only once taken
    // returns false.
    for (int n = 2; taken(chosen); ++n)
        chosen = stem + "-" + std::to_string(n) + std::string(EXTENSION);
    return chosen;
}

} // namespace qx715::cli
