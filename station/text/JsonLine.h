// One JSON object as one line of text for a log or a pipe: what the command line's --json and
// the station's log write.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace qx715 {

// The object on one line, without the newline. A byte that is no UTF-8 becomes U+FFFD, and the
// C1 controls (U+0080 to U+009F, which some terminals obey like ESC sequences) are escaped as
// \u0080 to \u009f, as the C0 ones are.
std::string JsonLine(const nlohmann::json &object);

} // namespace qx715
