// Reading --port and --udp values: the port forms by their words, HOST:PORT by its colon.
#include "cli/run/NamedTarget.h"

#include "link/transport/PortPattern.h"
#include "station/text/DisplayText.h"

#include <charconv>

namespace qx715::cli {

namespace {

constexpr const char *AUTO_PORT = "auto";

// The problem, when there is one, says what is wrong or missing in text.
std::optional<TNamedPeer> ParseUdpPeer(const std::string &text, std::string &problem) {
    auto fail = [&](const std::string &why) -> std::optional<TNamedPeer> {
        problem = why;
        return std::nullopt;
    };
    constexpr const char *FORM = " (HOST:PORT, such as 192.168.1.20:5000 or [::1]:5000)";
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return fail(std::string("the port is missing") + FORM);
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    if (host.empty())
        return fail(std::string("the host is missing") + FORM);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return fail(std::string("an IPv6 address goes in brackets") + FORM);
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        // A bare IPv6 address needs brackets to tell its port apart.
        return fail("an IPv6 address goes in brackets: [" + host + "]:" + portText);
    }
    if (portText.empty())
        return fail(std::string("the port is missing") + FORM);
    int port = 0;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
        return fail("the port " + portText + " is not a number from 1 to 65535");
    return TNamedPeer{text, host, portText, port};
}

} // namespace

std::optional<TNamedTarget> ParseTarget(const TGivenTarget &given, std::string &problem) {
    const std::string &text = given.Text;
    if (given.Option == TTargetOption::toUdp) {
        std::string why;
        auto peer = ParseUdpPeer(text, why);
        if (!peer) {
            // The value may come from a script's variable: no control character reaches the
            // terminal.
            problem = "--udp " + Printable(text) + ": " + Printable(why);
            return std::nullopt;
        }
        return std::move(*peer);
    }
    if (text.empty()) {
        problem = "--port needs a port name";
        return std::nullopt;
    }
    if (text == AUTO_PORT)
        return TNamedAutoPort{};
    // An empty pattern is taken as given: it matches no adapter, and the set-up says so.
    if (auto pattern = ByIdPattern(text))
        return TNamedById{text, std::move(*pattern)};
    return TNamedPort{text};
}

std::optional<std::vector<TNamedTarget>> ParseTargets(const std::vector<TGivenTarget> &given,
                                                      std::string &problem) {
    std::vector<TNamedTarget> parsed;
    for (const TGivenTarget &g : given) {
        auto target = ParseTarget(g, problem);
        if (!target)
            return std::nullopt;
        parsed.push_back(std::move(*target));
    }
    return parsed;
}

} // namespace qx715::cli
