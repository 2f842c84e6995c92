// Builds the qx715 command line with CLI11 and hands the parsed options to a command.
#include "CliApp.h"

#include "CliCommands.h"
#include "ExitStatus.h"

#include <CLI/CLI.hpp>

#include <sstream>

#ifndef QX715_VERSION
#define QX715_VERSION "0.0.0"
#endif

namespace qx715::cli {

namespace {

constexpr const char *UPDATE_EXAMPLES = R"(
Examples:
  qx715 update firmware.bin --port /dev/ttyUSB0
  qx715 update firmware.bin --port /dev/ttyUSB0 --baud 115200 --trace /tmp/flash.log
  qx715 update firmware.bin --udp 192.168.1.20:5000
  qx715 update firmware.bin --port /dev/ttyUSB0 --port /dev/ttyUSB1 --json > flash.jsonl)";

constexpr const char *DOWNLOAD_EXAMPLES = R"(
Examples:
  qx715 download lines.bin --port /dev/ttyUSB0
  qx715 download curves.bin --port COM3 --command '$30' --base '$1000'
  qx715 download lines.bin --udp 192.168.1.20:5000 --quiet)";

constexpr const char *CHECK_EXAMPLES = R"(
Examples:
  qx715 check firmware.bin && echo "image is fine")";

constexpr const char *SAMPLE_EXAMPLES = R"(
Examples:
  qx715 sample-image test.bin --size 20000)";

constexpr const char *PORTS_EXAMPLES = R"(
Examples:
  qx715 ports
  qx715 ports --probe
  qx715 update firmware.bin --port auto)";

constexpr const char *TRACE_EXAMPLES = R"(
Examples:
  qx715 trace debug.log
  qx715 trace debug-ttyUSB3.log | grep -E 'repeat|BAD')";

constexpr const char *MAIN_FOOTER = R"(
Exit status: 0 success; 2 bad usage or rejected image; 3 the --json report could not be
written; 10 + |error code| for a failed job (11 cancelled, 12 communication, 13 start ISP,
14 device test, 15 port open); 10 otherwise.
Run 'qx715 COMMAND --help' for the options and examples of each command.)";

// The options that pick where a job goes: --port and --udp may repeat and mix.
void AddLinkOptions(CLI::App *sub, TCliOptions &o, std::vector<std::string> &ports,
                    std::vector<std::string> &udps) {
    sub->add_option("--port", ports,
                    "Serial port of the instrument (repeat for several; 'auto' finds the one "
                    "instrument attached)")
        ->allow_extra_args(false)
        ->type_name("PORT");
    sub->add_option("--udp", udps, "Instrument on the network instead of a serial port")
        ->allow_extra_args(false)
        ->type_name("HOST:PORT");
    // Taken as text: the command checks it and names the real problem.
    sub->add_option("--baud", o.BaudText, "Baud rate for the transfer (the link opens at 9600)")
        ->type_name("RATE")
        ->capture_default_str();
    sub->add_option("--trace", o.Trace,
                    "Trace file (default debug.log here), or a folder for debug-<device>.log "
                    "(with several ports, the folder of FILE)")
        ->type_name("FILE|DIR/");
    CLI::Option *quiet = sub->add_flag("--quiet,-q", o.Quiet, "Print only errors and the result");
    CLI::Option *json =
        sub->add_flag("--json", o.Json, "JSON Lines on standard output, one object per event");
    json->excludes(quiet);
}

// The first word that is not an option: the command, when one was typed.
const char *CommandWord(int argc, const char *const *argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            return argv[i];
    return nullptr;
}

// An option the command does not know, when the user typed one; CLI11 would report a missing
// argument first.
std::string UnknownOption(const CLI::App *sub, int argc, const char *const *argv) {
    bool inCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!inCommand) {
            inCommand = arg == sub->get_name();
            continue;
        }
        // "-1" is a (wrong) value, not an option.
        if (arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9'))
            continue;
        if (arg == "--")
            break;
        const std::string name = arg.substr(0, arg.find('='));
        if (name == "-h" || name == "--help")
            continue;
        if (sub->get_option_no_throw(name) == nullptr)
            return name;
    }
    return {};
}

// --port and --udp in the order they were typed; the exit status follows that order.
std::vector<std::string> TargetsInOrder(const CLI::App *sub) {
    std::vector<std::string> targets;
    std::size_t portIndex = 0, udpIndex = 0;
    const CLI::Option *port = sub->get_option("--port");
    const CLI::Option *udp = sub->get_option("--udp");
    const auto ports = port->as<std::vector<std::string>>();
    const auto udps = udp->as<std::vector<std::string>>();
    for (const CLI::Option *opt : sub->parse_order()) {
        if (opt == port && portIndex < ports.size())
            targets.push_back("port:" + ports[portIndex++]);
        if (opt == udp && udpIndex < udps.size())
            targets.push_back("udp:" + udps[udpIndex++]);
    }
    return targets;
}

} // namespace

int RunCli(int argc, const char *const *argv, TCliEnv &env) {
    CLI::App app{"qx715: writes a program image into the instrument and downloads project data "
                 "to it, over a serial port or UDP.",
                 "qx715"};
    app.set_version_flag("--version", std::string("qx715 ") + QX715_VERSION);
    // Paths such as /x/img.bin are arguments, not Windows-style options.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.footer(MAIN_FOOTER);

    TCliOptions o;
    std::vector<std::string> ports, udps;

    CLI::App *update = app.add_subcommand("update", "Write a program image into the instrument");
    update->add_option("IMAGE", o.File, "Program image file (*.bin)")->required();
    AddLinkOptions(update, o, ports, udps);
    update->footer(UPDATE_EXAMPLES);

    CLI::App *download =
        app.add_subcommand("download", "Send a project data file to the instrument");
    download->add_option("FILE", o.File, "Data file to send (it is not deleted)")->required();
    AddLinkOptions(download, o, ports, udps);
    download->add_option("--command", o.CommandText, "Frame command, 0 to $FFFF")
        ->capture_default_str();
    download
        ->add_option("--base", o.BaseText,
                     "Device address of the file's first byte, 0 to $FFFFFFFF")
        ->capture_default_str();
    download->footer(DOWNLOAD_EXAMPLES);

    CLI::App *check = app.add_subcommand("check", "Run the image checks without a device");
    check->add_option("IMAGE", o.File, "Program image file")->required();
    check->footer(CHECK_EXAMPLES);

    CLI::App *sample = app.add_subcommand("sample-image", "Write a valid program image for tests");
    sample->add_option("FILE", o.File, "File to write")->required();
    sample->add_option("--size", o.SampleSizeText, "Size in bytes, 256 to 268435456")
        ->capture_default_str();
    sample->footer(SAMPLE_EXAMPLES);

    CLI::App *portsCmd = app.add_subcommand("ports", "List the serial ports");
    portsCmd->add_flag("--probe", o.Probe,
                       "Run the device test on each port at 9600 baud and mark the instruments");
    portsCmd->footer(PORTS_EXAMPLES);

    CLI::App *traceCmd =
        app.add_subcommand("trace", "Print a debug.log decoded, one line per frame");
    traceCmd->add_option("FILE", o.File, "Trace file written by a job")->required();
    traceCmd->footer(TRACE_EXAMPLES);

    if (const char *word = CommandWord(argc, argv)) {
        bool known = false;
        for (const CLI::App *sub : app.get_subcommands({}))
            known = known || sub->get_name() == word;
        if (!known) {
            env.Err << "qx715: unknown command '" << word
                    << "'; the commands are update, download, check, ports, trace, sample-image\n"
                    << "Run 'qx715 --help' for more information.\n";
            return EXIT_USAGE;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        std::ostringstream out, err;
        const int code = app.exit(e, out, err);
        env.Out << out.str();
        if (code == 0)
            return EXIT_OK;
        for (const CLI::App *sub : app.get_subcommands({}))
            if (const std::string name = UnknownOption(sub, argc, argv); !name.empty()) {
                env.Err << "qx715 " << sub->get_name() << ": unknown option " << name << "\n"
                        << "Run 'qx715 " << sub->get_name() << " --help' for its options.\n";
                return EXIT_USAGE;
            }
        // CLI11's own words, in our form.
        std::string text = err.str();
        const std::string excluded = "excludes";
        if (text.find(excluded) != std::string::npos && o.Json && o.Quiet)
            text = "--json and --quiet cannot be combined: --json already prints only the JSON "
                   "Lines\n";
        if (text.rfind("qx715", 0) != 0)
            text = "qx715: " + text;
        env.Err << text;
        return EXIT_USAGE;
    }

    if (update->parsed()) {
        o.Targets = TargetsInOrder(update);
        return CmdUpdate(o, env);
    }
    if (download->parsed()) {
        o.Targets = TargetsInOrder(download);
        return CmdDownload(o, env);
    }
    if (check->parsed())
        return CmdCheck(o, env);
    if (portsCmd->parsed())
        return CmdPorts(o, env);
    if (traceCmd->parsed())
        return CmdTrace(o, env);
    return CmdSampleImage(o, env);
}

} // namespace qx715::cli
