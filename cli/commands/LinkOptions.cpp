// The link options of update and download, and how they read back after the parse.
#include "LinkOptions.h"

#include <CLI/CLI.hpp>

namespace qx715::cli {

void AddLinkOptions(CLI::App &sub, TLinkOptions &o) {
    sub.add_option("--port", o.Ports,
                   "Serial port of the instrument (repeat for several; 'auto' finds the one "
                   "instrument attached)")
        ->allow_extra_args(false)
        ->type_name("PORT");
    sub.add_option("--udp", o.Udps, "Instrument on the network instead of a serial port")
        ->allow_extra_args(false)
        ->type_name("HOST:PORT");
    // Taken as text: the command checks it and names the real problem.
    sub.add_option("--baud", o.BaudText, "Baud rate for the transfer (the link opens at 9600)")
        ->type_name("RATE")
        ->capture_default_str();
    sub.add_option("--trace", o.Trace,
                   "Trace file (default debug.log here), or a folder for debug-<device>.log "
                   "(with several ports, the folder of FILE)")
        ->type_name("FILE|DIR/");
    CLI::Option *quiet = sub.add_flag("--quiet,-q", o.Quiet, "Print only errors and the result");
    CLI::Option *json =
        sub.add_flag("--json", o.Json, "JSON Lines on standard output, one object per event");
    json->excludes(quiet);
}

std::vector<std::string> TargetsInOrder(const CLI::App &sub) {
    std::vector<std::string> targets;
    std::size_t portIndex = 0, udpIndex = 0;
    const CLI::Option *port = sub.get_option("--port");
    const CLI::Option *udp = sub.get_option("--udp");
    const auto ports = port->as<std::vector<std::string>>();
    const auto udps = udp->as<std::vector<std::string>>();
    for (const CLI::Option *opt : sub.parse_order()) {
        if (opt == port && portIndex < ports.size())
            targets.push_back("port:" + ports[portIndex++]);
        if (opt == udp && udpIndex < udps.size())
            targets.push_back("udp:" + udps[udpIndex++]);
    }
    return targets;
}

std::string LinkParseErrorText(const std::string &text, const TLinkOptions &o) {
    if (text.find("excludes") != std::string::npos && o.Json && o.Quiet)
        return "--json and --quiet cannot be combined: --json already prints only the JSON "
               "Lines\n";
    return text;
}

} // namespace qx715::cli
