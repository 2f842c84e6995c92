// Ports named by their adapter instead of a number that changes with every plug:
// "--port by-id:PATTERN" with a glob over the by-id names (Windows: over the port names and
// the drivers' device names).
#pragma once

#include "link/transport/PortWatch.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx715 {

// The PATTERN of "by-id:PATTERN"; nothing for any other port text.
std::optional<std::string> ByIdPattern(std::string_view portText);

// The platform's glob: fnmatch on POSIX (* ? [set], case as written), PathMatchSpecEx on
// Windows (* ?, any letter case, as Explorer matches names).
bool PortGlobMatch(std::string_view pattern, std::string_view text);

// Whether a pattern is also tried on an entry's Device (the registry's device name on
// Windows; a by-id link's target on Linux is not what the pattern names).
constexpr bool PORT_PATTERN_MATCHES_DEVICE =
#ifdef _WIN32
    true;
#else
    false;
#endif

// The entries (as ListPortWatchEntries gives them) whose Name, or Device when matchDevice,
// matches pattern, in their order; an entry leading to a device already selected through
// another link is left out, so no instrument is taken twice.
std::vector<TPortEvent> SelectPortsByPattern(const std::vector<TPortEvent> &entries,
                                             std::string_view pattern,
                                             bool matchDevice = PORT_PATTERN_MATCHES_DEVICE);

} // namespace qx715
