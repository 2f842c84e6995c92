// The top-level qx715 app: version, footer and the usage errors of the whole line; each
// subcommand registers its own options and runs itself.
#include "cli/CliApp.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/Subcommands.h"
#include "station/rules/ExitStatus.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef QX715_VERSION
#define QX715_VERSION "0.0.0"
#endif

namespace qx715::cli {

namespace {

constexpr const char *MAIN_FOOTER = R"(
Exit status: 0 success; 2 bad usage or rejected image; 3 the --json report could not be
written; 4 the station's --log lacks rows it could not write; 5 rows the line's database never
confirmed (--db), over a failed job's; 10 + |error code| for a failed job (11 cancelled,
12 communication, 13 start ISP, 14 device test, 15 port open); 10 otherwise.
Run 'qx715 COMMAND --help' for the options and examples of each command.)";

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

// Whether the user asked for JSON output, so that a usage error is recorded there too.
bool JsonAsked(int argc, const char *const *argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            return false;
        if (arg == "--json")
            return true;
    }
    return false;
}

// CLI11's message without the program's prefix and the advice lines, for the JSON record.
std::string FirstLine(std::string text) {
    text = text.substr(0, text.find('\n'));
    if (text.rfind("qx715: ", 0) == 0)
        text.erase(0, 7);
    return text;
}

// In the order of the help's list.
std::vector<std::unique_ptr<TCommand>> AllCommands() {
    std::vector<std::unique_ptr<TCommand>> all;
    all.push_back(MakeUpdateCommand());
    all.push_back(MakeDownloadCommand());
    all.push_back(MakeCheckCommand());
    all.push_back(MakeSampleImageCommand());
    all.push_back(MakePortsCommand());
    all.push_back(MakeTraceCommand());
    all.push_back(MakeReportCommand());
    return all;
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
    env.JsonErrors = JsonAsked(argc, argv);

    // Each subcommand adds its own sub-app; subs[i] is commands[i]'s.
    const std::vector<std::unique_ptr<TCommand>> commands = AllCommands();
    std::vector<const CLI::App *> subs;
    for (const auto &command : commands)
        subs.push_back(command->Register(app));

    if (const char *word = CommandWord(argc, argv)) {
        bool known = false;
        std::string names; // as the help lists them, so a new command is never left out
        for (const CLI::App *sub : app.get_subcommands({})) {
            known = known || sub->get_name() == word;
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        if (!known) {
            const std::string text =
                std::string("unknown command '") + word + "'; the commands are " + names;
            env.Err << "qx715: " << text << "\n"
                    << "Run 'qx715 --help' for more information.\n";
            UsageRecord(env, text);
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
                UsageRecord(env, sub->get_name() + ": unknown option " + name);
                return EXIT_USAGE;
            }
        // CLI11's own words, in our form.
        std::string text = err.str();
        for (const auto &command : commands)
            text = command->ParseErrorText(text);
        if (text.rfind("qx715", 0) != 0)
            text = "qx715: " + text;
        env.Err << text;
        UsageRecord(env, FirstLine(text));
        return EXIT_USAGE;
    }

    for (std::size_t i = 0; i < subs.size(); ++i)
        if (subs[i]->parsed())
            return commands[i]->Run(env);
    return EXIT_USAGE; // not reached: CLI11 requires one subcommand
}

} // namespace qx715::cli
