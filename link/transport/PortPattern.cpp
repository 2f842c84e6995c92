// Port selection by pattern: the prefix, and the pick over a port list.
#include "link/transport/PortPattern.h"

#include <set>

namespace qx715 {

namespace {

// Turns a prefixed port text into a glob and runs it over a port list, keeping the first match for
// each device.
constexpr std::string_view BY_ID_PREFIX = "by-id:";

} // namespace

std::optional<std::string> ByIdPattern(std::string_view portText) {
    // substr clamps to the text's length, so a shorter text simply differs; the bare prefix yields
    // an empty pattern, not nullopt.
    if (portText.substr(0, BY_ID_PREFIX.size()) != BY_ID_PREFIX)
        return std::nullopt;
    return std::string(portText.substr(BY_ID_PREFIX.size()));
}

std::vector<TPortEvent> SelectPortsByPattern(const std::vector<TPortEvent> &entries,
                                             std::string_view pattern, bool matchDevice) {
    std::vector<TPortEvent> chosen;
    std::set<std::string> devices;
    for (const TPortEvent &entry : entries) {
        const bool matches =
            PortGlobMatch(pattern, entry.Name) ||
            (matchDevice && !entry.Device.empty() && PortGlobMatch(pattern, entry.Device));
        // The match is tested first, so an entry that fails it does not claim its device.
        if (matches && devices.insert(entry.Device.empty() ? entry.Path : entry.Device).second)
            chosen.push_back(entry);
    }
    return chosen;
}

} // namespace qx715
