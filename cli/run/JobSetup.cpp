// The rate and the targets of a job, checked before any port is opened.
#include "cli/run/JobSetup.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/NumberText.h"
#include "cli/run/LinkTarget.h"
#include "cli/run/NamedTarget.h"
#include "cli/run/TracePlace.h"
#include "link/protocol/CommTypes.h"
#include "link/transport/PortPattern.h"
#include "station/DeviceProbe.h"
#include "station/text/DisplayText.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>

namespace qx715::cli {

namespace {

// The ports and peers a target leads to, added to links in its order; false, with the usage
// message written, when it leads to none.
bool AddLinks(const TNamedPort &port, std::vector<TLinkTarget> &links, const TLinkOptions &,
              TCliEnv &) {
    // The name goes in unchecked: whether such a port exists is not tested here.
    links.push_back(SerialTarget(port.Port));
    return true;
}

bool AddLinks(const TNamedPeer &peer, std::vector<TLinkTarget> &links, const TLinkOptions &,
              TCliEnv &) {
    links.push_back(UdpTarget(peer));
    return true;
}

// --port auto: the one port whose device answers with the instrument's tag.
bool AddLinks(const TNamedAutoPort &, std::vector<TLinkTarget> &links, const TLinkOptions &o,
              TCliEnv &env) {
    // Every listed port is probed before anything is decided, because a second instrument has to
    // be noticed as well as the first.
    const std::vector<TProbe> probes = ProbePorts(ListPorts(env));
    std::vector<std::string> found;
    std::string probed;
    for (const TProbe &p : probes) {
        if (p.Result == TProbeResult::prInstrument)
            found.push_back(p.Port);
        // Each port's outcome is collected, the instruments' too, since both refusals below print
        // this list. The probe's text goes through Printable as well, as it can carry an error
        // text from outside.
        probed += "\n  " + Printable(p.Port) + ": " + Printable(ProbeText(p));
    }
    if (found.size() == 1) {
        // Under --json this plain sentence would be a line on env.Out that is not JSON.
        if (!o.Quiet && !o.Json)
            env.Out << "--port auto: the instrument is on " << Printable(found.front()) << '\n';
        links.push_back(SerialTarget(found.front()));
        return true;
    }
    if (found.empty())
        Usage(env, "--port auto: no instrument found" +
                       (probes.empty() ? std::string(" (no serial ports)") : "; probed:" + probed));
    else
        Usage(env, "--port auto: " + std::to_string(found.size()) +
                       " instruments found, name one with --port:" + probed);
    return false;
}

// --port by-id:PATTERN: the ports of the adapters whose names match, in name order.
bool AddLinks(const TNamedById &byId, std::vector<TLinkTarget> &links, const TLinkOptions &,
              TCliEnv &env) {
    const std::vector<TPortEvent> entries = ListPortWatchEntries(
        env.AdapterFolder.empty() ? DefaultPortWatchFolder() : env.AdapterFolder);
    const std::vector<TPortEvent> chosen = SelectPortsByPattern(entries, byId.Pattern);
    // This covers two cases, no adapters at all and none that match; the message tells them apart
    // by whether entries is empty.
    if (chosen.empty()) {
        std::string present;
        for (const TPortEvent &entry : entries)
            present += "\n  " + Printable(entry.Name);
        Usage(env, "--port " + Printable(byId.Text) + ": no adapter matches" +
                       (entries.empty() ? std::string(" (no adapters plugged in)")
                                        : "; adapters:" + present));
        return false;
    }
    // One pattern can add several links. Each is labelled with its path, not with the pattern as
    // typed, so later messages name the single port.
    for (const TPortEvent &entry : chosen)
        links.push_back(SerialTarget(entry.Path));
    return true;
}

} // namespace

// Works in stages: parse every value, expand the values into links, refuse duplicates, make the
// short names unique, then place the traces. Each refusal writes its usage message and returns
// nothing, so a caller never gets part of a list.
std::optional<std::vector<TStationTarget>> MakeTargets(const TLinkOptions &o, TCliEnv &env) {
    if (o.Targets.empty()) {
        Usage(env, "say where the instrument is: --port PORT or --udp HOST:PORT");
        return std::nullopt;
    }
    std::string refusal;
    const auto parsed = ParseTargets(o.Targets, refusal);
    if (!parsed) {
        Usage(env, refusal);
        return std::nullopt;
    }
    // Counts the values given, not the links they lead to, and comes before the expansion, so a
    // refused combination costs no probing.
    if (parsed->size() > 1 &&
        std::any_of(parsed->begin(), parsed->end(), [](const TNamedTarget &s) {
            return std::holds_alternative<TNamedAutoPort>(s);
        })) {
        Usage(env, "--port auto finds one instrument; it cannot be combined with other ports");
        return std::nullopt;
    }
    std::vector<TLinkTarget> links;
    // The variant's alternative picks the AddLinks overload, so a new kind of target does not
    // compile until it has one. On false the message is already written, hence the bare return.
    for (const TNamedTarget &target : *parsed)
        if (!std::visit([&](const auto &s) { return AddLinks(s, links, o, env); }, target))
            return std::nullopt;
    std::set<std::string> names;
    std::map<std::string, std::string> seen; // what a target reaches, and how it was given
    for (TLinkTarget &link : links) {
        // Two jobs on one instrument would garble both.
        const auto [first, added] = seen.emplace(TargetIdentity(link), link.Label);
        // A failed emplace leaves the earlier entry in place, so first still holds the label given
        // first. /dev/ttyUSB0 typed twice "is given twice"; a link to it and the device itself
        // have different labels but one identity, and are reported as the same instrument.
        if (!added) {
            Usage(env, first->second == link.Label
                           ? Printable(link.Label) + " is given twice"
                           : Printable(first->second) + " and " + Printable(link.Label) +
                                 " are the same instrument; give each port once");
            return std::nullopt;
        }
        // Two ports of the same short name still get a trace each.
        const std::string base = link.DeviceName;
        // The insert both tests a name and reserves it. Three different devices with the short
        // name ttyUSB0 become ttyUSB0, ttyUSB0-2 and ttyUSB0-3: the third fails on the plain name
        // and on -2 before -3 is free. Building from base keeps suffixes from piling up as
        // ttyUSB0-2-3.
        for (int n = 2; !names.insert(link.DeviceName).second; ++n)
            link.DeviceName = base + "-" + std::to_string(n);
    }
    std::vector<TStationTarget> targets;
    for (TLinkTarget &link : links) {
        TStationTarget &target = targets.emplace_back();
        // Asks about the number of links, not of options, because a single by-id pattern may stand
        // for several ports. The short name must be unique by now, or two jobs could share one
        // trace path.
        target.TracePath = TracePathFor(o.Trace, links.size() > 1, link.DeviceName);
        if (const std::string problem = TraceTargetProblem(o.Trace, target.TracePath);
            !problem.empty()) {
            Usage(env, problem);
            return std::nullopt;
        }
        target.Label = std::move(link.Label);
        // Only the port or peer is set in these settings so far; the link's rate is not chosen
        // here.
        target.Link = std::move(link.Settings);
    }
    return targets;
}

} // namespace qx715::cli
