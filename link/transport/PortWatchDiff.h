// The watchers' shared step: what changed between the entries reported so far and now.
#pragma once

#include "link/transport/PortWatch.h"

#include <map>
#include <string>
#include <vector>

namespace qx715 {

// Reports each entry of known that is not in now, or leads elsewhere now, as Gone; then each
// entry of now not in known as newKind. known becomes now.
void ReportPortChanges(std::map<std::string, TPortEvent> &known, std::vector<TPortEvent> now,
                       TPortEvent::TKind newKind, const TPortEventHandler &handler);

} // namespace qx715
