// The rate and the targets of a job, checked before any port is opened.
#include "cli/run/JobSetup.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/NumberText.h"
#include "cli/run/LinkTarget.h"
#include "cli/run/TargetSpec.h"
#include "cli/run/TracePlace.h"
#include "link/protocol/CommTypes.h"
#include "link/transport/PortPattern.h"
#include "station/DeviceProbe.h"
#include "station/DisplayText.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>

namespace qx715::cli {

namespace {

// The ports and peers a target leads to, added to links in its order; false, with the usage
// message written, when it leads to none.
bool AddLinks(const TSerialPortSpec &port, std::vector<TLinkTarget> &links, const TLinkOptions &,
              TCliEnv &) {
    links.push_back(SerialTarget(port.Port));
    return true;
}

bool AddLinks(const TUdpPeerSpec &peer, std::vector<TLinkTarget> &links, const TLinkOptions &,
              TCliEnv &) {
    links.push_back(UdpTarget(peer));
    return true;
}

// --port auto: the one port whose device answers with the instrument's tag.
bool AddLinks(const TAutoPortSpec &, std::vector<TLinkTarget> &links, const TLinkOptions &o,
              TCliEnv &env) {
    const std::vector<TProbe> probes = ProbePorts(ListPorts(env));
    std::vector<std::string> found;
    std::string probed;
    for (const TProbe &p : probes) {
        if (p.Result == TProbeResult::prInstrument)
            found.push_back(p.Port);
        probed += "\n  " + Printable(p.Port) + ": " + Printable(ProbeText(p));
    }
    if (found.size() == 1) {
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
bool AddLinks(const TByIdPortSpec &byId, std::vector<TLinkTarget> &links, const TLinkOptions &,
              TCliEnv &env) {
    const std::vector<TPortEvent> entries = ListPortWatchEntries(
        env.AdapterFolder.empty() ? DefaultPortWatchFolder() : env.AdapterFolder);
    const std::vector<TPortEvent> chosen = SelectPortsByPattern(entries, byId.Pattern);
    if (chosen.empty()) {
        std::string present;
        for (const TPortEvent &entry : entries)
            present += "\n  " + Printable(entry.Name);
        Usage(env, "--port " + Printable(byId.Text) + ": no adapter matches" +
                       (entries.empty() ? std::string(" (no adapters plugged in)")
                                        : "; adapters:" + present));
        return false;
    }
    for (const TPortEvent &entry : chosen)
        links.push_back(SerialTarget(entry.Path));
    return true;
}

} // namespace

std::optional<std::vector<TJobTarget>> MakeTargets(const TLinkOptions &o, TCliEnv &env) {
    if (o.Targets.empty()) {
        Usage(env, "say where the instrument is: --port PORT or --udp HOST:PORT");
        return std::nullopt;
    }
    std::string refusal;
    const auto parsed = ParseTargetSpecs(o.Targets, refusal);
    if (!parsed) {
        Usage(env, refusal);
        return std::nullopt;
    }
    if (parsed->size() > 1 && std::any_of(parsed->begin(), parsed->end(), [](const TTargetSpec &s) {
            return std::holds_alternative<TAutoPortSpec>(s);
        })) {
        Usage(env, "--port auto finds one instrument; it cannot be combined with other ports");
        return std::nullopt;
    }
    std::vector<TLinkTarget> links;
    for (const TTargetSpec &target : *parsed)
        if (!std::visit([&](const auto &s) { return AddLinks(s, links, o, env); }, target))
            return std::nullopt;
    std::vector<TJobTarget> targets;
    std::set<std::string> names;
    std::map<std::string, std::string> seen; // what a target reaches, and how it was given
    for (TLinkTarget &link : links) {
        TJobTarget target;
        target.Link = std::move(link);
        // Two jobs on one instrument would garble both.
        const std::string identity = TargetIdentity(target.Link);
        const auto [first, added] = seen.emplace(identity, target.Link.Label);
        if (!added) {
            Usage(env, first->second == target.Link.Label
                           ? Printable(target.Link.Label) + " is given twice"
                           : Printable(first->second) + " and " + Printable(target.Link.Label) +
                                 " are the same instrument; give each port once");
            return std::nullopt;
        }
        // Two ports of the same short name still get a trace each.
        const std::string base = target.Link.DeviceName;
        for (int n = 2; !names.insert(target.Link.DeviceName).second; ++n)
            target.Link.DeviceName = base + "-" + std::to_string(n);
        targets.push_back(std::move(target));
    }
    for (TJobTarget &target : targets) {
        target.TracePath = TracePathFor(o.Trace, targets.size() > 1, target.Link.DeviceName);
        if (const std::string problem = TraceTargetProblem(o.Trace, target.TracePath);
            !problem.empty()) {
            Usage(env, problem);
            return std::nullopt;
        }
    }
    return targets;
}

} // namespace qx715::cli
