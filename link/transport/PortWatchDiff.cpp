// The difference of two port lists as watch events.
#include "link/transport/PortWatchDiff.h"

namespace qx715 {

// Compares two port lists by name and brings known up to date while reporting, removals before
// additions, so a name that now leads to another device is erased first and then found missing and
// reported as new.
void ReportPortChanges(std::map<std::string, TPortEvent> &known, std::vector<TPortEvent> now,
                       TPortEvent::TKind newKind, const TPortEventHandler &handler) {
    std::map<std::string, TPortEvent> current;
    // emplace keeps the first of two entries with the same name.
    for (TPortEvent &entry : now)
        current.emplace(entry.Name, std::move(entry));
    for (auto it = known.begin(); it != known.end();) {
        auto found = current.find(it->first);
        if (found == current.end() || found->second.Device != it->second.Device) {
            TPortEvent gone = it->second;
            gone.Kind = TPortEvent::TKind::pkGone;
            handler(gone);
            it = known.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &[name, entry] : current) {
        if (known.count(name))
            continue;
        entry.Kind = newKind;
        handler(entry);
        // Stored after the handler has run, with newKind as its Kind.
        known.emplace(name, entry);
    }
}

} // namespace qx715
