// The port glob on POSIX: the C library's fnmatch.
#include "link/transport/PortPattern.h"

#include <fnmatch.h>

namespace qx715 {

bool PortGlobMatch(std::string_view pattern, std::string_view text) {
    return fnmatch(std::string(pattern).c_str(), std::string(text).c_str(), 0) == 0;
}

} // namespace qx715
