// The rate and the targets of a job, checked before any port is opened.
#include "JobSetup.h"

#include "CommTypes.h"
#include "CommandSupport.h"
#include "DeviceProbe.h"
#include "DisplayText.h"
#include "LinkRate.h"
#include "LinkTarget.h"
#include "NumberText.h"
#include "PortPattern.h"
#include "TracePlace.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace qx715::cli {

namespace {

constexpr const char *AUTO_TARGET = "port:auto";

// --port auto: the one port whose device answers with the instrument's tag.
std::optional<std::string> FindTheInstrument(TCliEnv &env) {
    const std::vector<TProbe> probes = ProbePorts(ListPorts(env));
    std::vector<std::string> found;
    std::string probed;
    for (const TProbe &p : probes) {
        if (p.Result == TProbeResult::prInstrument)
            found.push_back(p.Port);
        probed += "\n  " + Printable(p.Port) + ": " + Printable(ProbeText(p));
    }
    if (found.size() == 1)
        return found.front();
    if (found.empty())
        Usage(env, "--port auto: no instrument found" +
                       (probes.empty() ? std::string(" (no serial ports)") : "; probed:" + probed));
    else
        Usage(env, "--port auto: " + std::to_string(found.size()) +
                       " instruments found, name one with --port:" + probed);
    return std::nullopt;
}

// --port by-id:PATTERN: the ports of the adapters whose names match, in name order.
bool ExpandByIdPorts(std::vector<std::string> &targets, TCliEnv &env) {
    std::vector<std::string> expanded;
    for (const std::string &given : targets) {
        const auto pattern = given.rfind("port:", 0) == 0 ? ByIdPattern(given.substr(5))
                                                          : std::optional<std::string>();
        if (!pattern) {
            expanded.push_back(given);
            continue;
        }
        const std::vector<TPortEvent> entries = ListPortWatchEntries(
            env.AdapterFolder.empty() ? DefaultPortWatchFolder() : env.AdapterFolder);
        const std::vector<TPortEvent> chosen = SelectPortsByPattern(entries, *pattern);
        if (chosen.empty()) {
            std::string present;
            for (const TPortEvent &entry : entries)
                present += "\n  " + Printable(entry.Name);
            Usage(env, "--port " + given.substr(5) + ": no adapter matches" +
                           (entries.empty() ? std::string(" (no adapters plugged in)")
                                            : "; adapters:" + present));
            return false;
        }
        for (const TPortEvent &entry : chosen)
            expanded.push_back("port:" + entry.Path);
    }
    targets = std::move(expanded);
    return true;
}

} // namespace

std::optional<std::vector<TJobTarget>> MakeTargets(TLinkOptions o, TCliEnv &env) {
    if (o.Targets.empty()) {
        Usage(env, "say where the instrument is: --port PORT or --udp HOST:PORT");
        return std::nullopt;
    }
    if (std::find(o.Targets.begin(), o.Targets.end(), AUTO_TARGET) != o.Targets.end()) {
        if (o.Targets.size() > 1) {
            Usage(env, "--port auto finds one instrument; it cannot be combined with other ports");
            return std::nullopt;
        }
        const auto port = FindTheInstrument(env);
        if (!port)
            return std::nullopt;
        if (!o.Quiet && !o.Json)
            env.Out << "--port auto: the instrument is on " << Printable(*port) << '\n';
        o.Targets = {"port:" + *port};
    }
    if (!ExpandByIdPorts(o.Targets, env))
        return std::nullopt;
    std::vector<TJobTarget> targets;
    std::set<std::string> names;
    std::map<std::string, std::string> seen; // what a target reaches, and how it was given
    for (const std::string &given : o.Targets) {
        TJobTarget target;
        if (given.rfind("udp:", 0) == 0) {
            std::string problem;
            const auto udp = UdpTarget(given.substr(4), &problem);
            if (!udp) {
                Usage(env, "--udp " + given.substr(4) + ": " + problem);
                return std::nullopt;
            }
            target.Link = *udp;
        } else {
            const std::string port = given.substr(5);
            if (port.empty()) {
                Usage(env, "--port needs a port name");
                return std::nullopt;
            }
            target.Link = SerialTarget(port);
        }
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

std::optional<std::int32_t> JobBaud(const TLinkOptions &o, TCliEnv &env) {
    constexpr std::uint64_t MAX_BAUD = 4'000'000;
    const auto baud = ParseCount(o.BaudText, MAX_BAUD);
    if (!baud || *baud == 0) {
        Usage(env, "--baud " + o.BaudText + ": expected a rate in baud, a whole number such as " +
                       "57600 or 115200 (at most " + std::to_string(MAX_BAUD) + ")");
        return std::nullopt;
    }
    const auto rate = static_cast<std::int32_t>(*baud);
    const bool serial =
        o.Watch || std::any_of(o.Targets.begin(), o.Targets.end(),
                               [](const std::string &t) { return t.rfind("port:", 0) == 0; });
    if (serial && !LinkRateWorks(rate)) {
        Usage(env, "--baud " + o.BaudText + ": too slow for the link: a block and its answer (" +
                       std::to_string(LINK_EXCHANGE_BYTES) + " bytes of " +
                       std::to_string(LINK_BITS_PER_BYTE) + " bits) take longer than the " +
                       std::to_string(RESPONSE_TIMEOUT_MS) +
                       " ms answer wait; the lowest standard rate that works is " +
                       std::to_string(LOWEST_STANDARD_WORKING_BAUD));
        return std::nullopt;
    }
    return rate;
}

} // namespace qx715::cli
