// The link options of update and download, and how they read back after the parse.
#include "cli/commands/LinkOptions.h"

#include <CLI/CLI.hpp>

namespace qx715::cli {

// CLI11 keeps references to the fields of o, so o must stay alive and in place until the parse is
// over. TargetsInOrder and LinkParseErrorText rely on the option names and flags set up here.
void AddLinkOptions(CLI::App &sub, TLinkOptions &o) {
    // CLI11 lets an option bound to a vector take several words. With extra arguments off, each
    // --port takes one, so in "--port COM3 lines.bin" the second word is still the FILE. The same
    // holds for --udp.
    sub.add_option("--port", o.Ports,
                   "Serial port of the instrument (repeat for several; 'auto' finds the one "
                   "instrument attached; 'by-id:PATTERN' the adapters whose names match)")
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
    // Giving both flags makes CLI11 fail with a message containing "excludes", the word
    // LinkParseErrorText looks for.
    json->excludes(quiet);
    CLI::Option *watch =
        sub.add_option("--watch", o.WatchFolder,
                       "Production station: run the job on every instrument plugged in, as it "
                       "appears (FOLDER of links, default /dev/serial/by-id; Windows: the "
                       "registry's port list); Ctrl-C stops")
            ->expected(0, 1)
            ->type_name("[FOLDER]");
    sub.add_option("--max", o.Max,
                   "With --watch: no new job once N have succeeded or are running; the station "
                   "ends when N have succeeded")
        ->type_name("N")
        ->check(CLI::PositiveNumber)
        ->needs(watch);
    sub.add_flag("--watch-idle", o.WatchIdle,
                 "With --watch, for fixtures whose adapters stay plugged in: probe the idle "
                 "ports every 2 s; an instrument that answers where none did is a new one")
        ->needs(watch);
    // Also without --watch: the retry line of a station runs on its ports and must reach the
    // same production record.
    sub.add_option("--log", o.Log,
                   "Station log, a line per device appended (.csv, or .jsonl / .ndjson for "
                   "JSON Lines)")
        ->type_name("FILE");
    sub.add_option("--image-sha256", o.ImageSha256,
                   "Run only the approved file: refuse to start when the image's (or data "
                   "file's) SHA-256 is not HEX (64 hexadecimal digits)")
        ->type_name("HEX");
    sub.add_option("--db", o.Db,
                   "With --log FILE.csv: every row goes to the line's database as well (an ODBC "
                   "connection string or a DSN); the CSV keeps the rows while it is away")
        ->type_name("CONNECTION");
    sub.add_option("--station", o.Station, "The station's name in its log")->type_name("NAME");
}

// Builds the part of a retry command that is the same for every device, one element per argument
// and without quoting. Targets and --watch are left out, as they belong to the run and not to the
// job.
std::vector<std::string> RetryBaseArgs(const TLinkOptions &o, const std::string &jobName,
                                       const std::string &file,
                                       const std::vector<std::string> &extra) {
    std::vector<std::string> args = {"qx715", jobName, file};
    args.insert(args.end(), extra.begin(), extra.end());
    // Compares text, not numbers: the default rate spelled another way is still passed on, which
    // does no harm.
    if (o.BaudText != std::to_string(DEFAULT_BAUD_RATE)) {
        args.push_back("--baud");
        args.push_back(o.BaudText);
    }
    // The record options too: a unit retried by the printed command lands in the same log,
    // and runs the approved file only, as the run before did.
    const std::pair<const char *, const std::string *> typed[] = {
        {"--trace", &o.Trace},
        {"--log", &o.Log},
        {"--station", &o.Station},
        {"--image-sha256", &o.ImageSha256}};
    // An empty value counts as not given, so the command repeats only the options that were in
    // use.
    for (const auto &[option, value] : typed)
        if (!value->empty()) {
            args.push_back(option);
            args.push_back(*value);
        }
    return args;
}

// CLI11 collects the values per option, which loses how --port and --udp were mixed; this restores
// the typed order. The sub-app must have been through AddLinkOptions, since get_option throws for
// an unknown name.
std::vector<TGivenTarget> TargetsInOrder(const CLI::App &sub) {
    std::vector<TGivenTarget> targets;
    std::size_t portIndex = 0, udpIndex = 0;
    const CLI::Option *port = sub.get_option("--port");
    const CLI::Option *udp = sub.get_option("--udp");
    const auto ports = port->as<std::vector<std::string>>();
    const auto udps = udp->as<std::vector<std::string>>();
    // parse_order names an option once for each value it took, so each entry uses up the next
    // value of its own list. For "--port A --udp B --port C" the lists are {A, C} and {B}, the
    // order is port, udp, port, and the result is A, B, C. An option that was not typed has no
    // entry and adds no target.
    for (const CLI::Option *opt : sub.parse_order()) {
        if (opt == port && portIndex < ports.size())
            targets.push_back({TTargetOption::toPort, ports[portIndex++]});
        if (opt == udp && udpIndex < udps.size())
            targets.push_back({TTargetOption::toUdp, udps[udpIndex++]});
    }
    return targets;
}

// The flags are checked as well as the word, because RunCli also hands over errors that belong to
// other commands; there o.Json and o.Quiet are not both set and the text passes through. The
// replacement ends with a newline because RunCli prints it as it is, adding only the "qx715: "
// prefix.
std::string LinkParseErrorText(const std::string &text, const TLinkOptions &o) {
    if (text.find("excludes") != std::string::npos && o.Json && o.Quiet)
        return "--json and --quiet cannot be combined: --json already prints only the JSON "
               "Lines\n";
    return text;
}

} // namespace qx715::cli
