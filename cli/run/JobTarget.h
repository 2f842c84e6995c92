// One port of a fixed list, as the command line resolved it: how it is reached, and where its
// job's trace goes.
#pragma once

#include "cli/run/LinkTarget.h"

#include <string>

namespace qx715::cli {

struct TJobTarget {
    TLinkTarget Link;
    std::string TracePath;
};

} // namespace qx715::cli
