// Hands every call on and warns once when standard output fails.
#include "cli/views/OutputGuard.h"

namespace qx715::cli {

void TOutputGuard::Finish(const std::vector<const TStationSlot *> &slots,
                          const TStationTally &tally, const std::string &retryLine) {
    FInner.Finish(slots, tally, retryLine);
    FOut.flush();
    Check();
}

void TOutputGuard::Check() {
    if (FLost || FOut)
        return;
    FLost = true;
    FErr << "qx715: warning: standard output cannot be written any more; the jobs go on and "
            "their traces are saved\n"
         << std::flush;
}

} // namespace qx715::cli
