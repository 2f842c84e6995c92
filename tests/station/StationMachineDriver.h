// Steps the station's state machine by hand, as the station's loop would, from short event
// words, and writes what it asked for as words: the fixture of the machine's tests.
#pragma once

#include "station/rules/StationMachine.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qx715::test {

// Events:
//   "+A"                 adapter A appeared (its path is /dev/A); "+A@2": the third port of a
//                        fixed list
//   "-A"                 adapter A went
//   "probed A instrument|other|none|cannot"   the probe of A's newest probing slot ended
//   "job A started|progress|retry|warning|ok|failed|cancelled|rate-refused"   an event of A's
//                        running job (rate-refused: the port would not take the rate)
//   "cancel", "stop", "start" (after a stop), "end", "tick MS" (ms since the start),
//   "kept N" (rows the log holds back), "finish"
//   "refuse A busy|denied|lasting|file [N]"   the next N (1) tries at opening A's port fail:
//                        busy and denied pass by themselves, lasting does not, file opens a
//                        file; every other try opens the port
// Actions, space-separated in their order:
//   "probe 0", "idle-probe 0", "start 0", "cancel 0", "log 0", and the shows "appeared 0",
//   "gone 0", "started 0", "progress 0", "retry 0", "warning 0", "ended 0:<log result>";
//   an open is tried at once, at the latest tick's time: a retry shows "reopen 0", a refused
//   try "refused 0", a first try that opens nothing more than what follows it
class TMachineDriver {
public:
    explicit TMachineDriver(TStationRules rules);

    // Carries out one event; the actions it gave, as words.
    std::string Step(const std::string &event);
    // The slots' states: "0:running 1:not started"
    std::string States() const;

    TStationMachine Machine;
    TClock::time_point Begin;
    TClock::time_point Now; // the latest tick
    // What the loop has in flight, from the actions.
    std::set<std::size_t> Probing;
    std::set<std::size_t> Opening; // probes whose port has not opened yet
    // The outcomes of the coming tries at opening each adapter's port, oldest first.
    std::map<std::string, std::deque<std::string>> Refusals;
    std::set<std::size_t> Running;
    std::map<std::size_t, int> Logged; // log actions per slot
    std::set<std::size_t> Flashed;     // slots that a start action named
    // Slots that a start action named while they were not present, and similar breaches the
    // runner would carry out blindly; empty while the machine keeps its rules.
    std::vector<std::string> Breaches;

private:
    std::string Words(const TStationActions &actions);
    std::string TryOpen(const TOpenAction &action);
    std::size_t NewestOf(const std::string &adapter, const std::set<std::size_t> &among) const;
};

} // namespace qx715::test
