// The part files that traces are written to as their jobs run, and the ones ended runs left.
#include "link/trace/TraceParts.h"

#include "link/trace/RunOwner.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qx715 {

namespace {

namespace fs = std::filesystem;

// Trace paths are UTF-8 text, as everywhere in the link.
fs::path PathOf(const std::string &text) {
    return fs::u8path(text);
}

// The id in "<name>.<id>.part" when file is such a part file of the trace called name; 0 for
// any other file, and for "<name>.part", which runs before the ids left.
std::uint64_t PartOwner(const std::string &file, const std::string &name) {
    constexpr std::string_view SUFFIX = ".part";
    if (file.size() <= name.size() + SUFFIX.size() || file.compare(0, name.size(), name) != 0 ||
        file.compare(file.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) != 0)
        return 0;
    const std::string middle = file.substr(name.size(), file.size() - name.size() - SUFFIX.size());
    if (middle.size() < 2 || middle.size() > 20 || middle[0] != '.')
        return 0;
    std::uint64_t id = 0;
    for (std::size_t i = 1; i < middle.size(); ++i) {
        if (middle[i] < '0' || middle[i] > '9')
            return 0;
        id = id * 10 + static_cast<std::uint64_t>(middle[i] - '0');
    }
    return id;
}

} // namespace

void RemoveStalePartsOf(const std::string &path) {
    const fs::path trace = PathOf(path);
    const fs::path folder = trace.parent_path().empty() ? fs::path(".") : trace.parent_path();
    const std::u8string name8 = trace.filename().u8string();
    const std::string name(name8.begin(), name8.end());
    const std::uint64_t self = CurrentProcessId();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::u8string file8 = it->path().filename().u8string();
        const std::string file(file8.begin(), file8.end());
        const bool legacy = file == name + ".part";
        const std::uint64_t owner = legacy ? 0 : PartOwner(file, name);
        if (legacy || (owner != 0 && owner != self && !ProcessRunning(owner))) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::string TracePartPath(const std::string &path) {
    return path + "." + std::to_string(CurrentProcessId()) + ".part";
}

void RemoveStaleTraceParts(const std::string &folder) {
    const std::uint64_t self = CurrentProcessId();
    std::error_code ec;
    for (fs::directory_iterator it(PathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::u8string file8 = it->path().filename().u8string();
        const std::string file(file8.begin(), file8.end());
        // "<trace>.<id>.part": the trace's name is what comes before the id.
        const std::size_t dot =
            file.size() > 5 ? file.rfind('.', file.size() - 6) : std::string::npos;
        if (dot == std::string::npos || dot == 0)
            continue;
        const std::uint64_t owner = PartOwner(file, file.substr(0, dot));
        if (owner != 0 && owner != self && !ProcessRunning(owner)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

} // namespace qx715
