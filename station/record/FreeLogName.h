// The name a station log can take when the one given cannot be appended to (a log of an earlier
// version): "shift.csv" gives "shift-2.csv", or "shift-3.csv" when that is there too.
#pragma once

#include <functional>
#include <string>

namespace qx715 {

// The first of path-2, path-3 ... (before the extension) for which taken says no; taken
// defaults to whether the file exists.
std::string FreeLogName(const std::string &path,
                        const std::function<bool(const std::string &)> &taken = {});

} // namespace qx715
