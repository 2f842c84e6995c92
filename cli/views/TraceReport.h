// The listing of a decoded trace for `qx715 trace`.
#pragma once

#include "TraceDecode.h"

#include <ostream>

namespace qx715::cli {

// One line per frame, then the footer: frames, repeats of the same request, the longest gap
// between a request and its answer, requests left without an answer.
void PrintTrace(std::ostream &out, const TTraceDecoded &trace);

} // namespace qx715::cli
