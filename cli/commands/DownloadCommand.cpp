// qx715 download: checks the data file and its frame command and base address, then sends it to
// the instrument on every target.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/ImageTools.h"
#include "cli/commands/LinkOptions.h"
#include "cli/commands/NumberText.h"
#include "cli/run/JobSetup.h"
#include "cli/run/RunOnTargets.h"
#include "cli/run/StationStart.h"
#include "link/protocol/CommTypes.h"
#include "station/rules/ExitStatus.h"

#include <CLI/CLI.hpp>

#include <filesystem>

namespace qx715::cli {

namespace {

constexpr const char *DOWNLOAD_EXAMPLES = R"(
Examples:
  qx715 download lines.bin --port /dev/ttyUSB0
  qx715 download curves.bin --port COM3 --command '$30' --base '$1000'
  qx715 download lines.bin --udp 192.168.1.20:5000 --quiet
  qx715 download lines.bin --watch --log station.jsonl --station line-2)";

// Register binds the options to the fields, CLI11 fills them during the parse, and Run reads them
// afterwards. The two numbers stay text until Run, so their errors can quote what was typed.
class TDownloadCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
        // Kept for Run, which asks the sub-app for the order of the targets and for whether
        // --watch was given.
        FApp = app.add_subcommand("download", "Send a project data file to the instrument");
        FApp->add_option("FILE", FFile, "Data file to send (it is not deleted)")->required();
        AddLinkOptions(*FApp, FLink);
        FApp->add_option("--command", FCommandText, "Frame command, 0 to $FFFF")
            ->capture_default_str();
        FApp->add_option("--base", FBaseText,
                         "Device address of the file's first byte, 0 to $FFFFFFFF")
            ->capture_default_str();
        FApp->footer(DOWNLOAD_EXAMPLES);
        return FApp;
    }

    int Run(TCliEnv &env) override;

    // RunCli passes a parse error through every command in turn, so the text must come back
    // unchanged unless this command's own flags explain it.
    std::string ParseErrorText(const std::string &text) const override {
        return LinkParseErrorText(text, FLink);
    }

private:
    CLI::App *FApp = nullptr;
    std::string FFile;
    TLinkOptions FLink;
    std::string FCommandText = DEFAULT_DOWNLOAD_COMMAND;
    std::string FBaseText = DEFAULT_DOWNLOAD_BASE;
};

int TDownloadCommand::Run(TCliEnv &env) {
    FLink.Targets = TargetsInOrder(*FApp);
    // The folder after --watch is optional, so an empty WatchFolder does not mean the option is
    // absent; the count does.
    FLink.Watch = FApp->get_option("--watch")->count() > 0;
    // The command and base go in as typed and even at their defaults, so a retry sends the same
    // frames to the same addresses.
    FLink.RetryBase =
        RetryBaseArgs(FLink, "download", FFile, {"--command", FCommandText, "--base", FBaseText});
    // The limits given to ParseCount here and for the base are what keep the casts to 32 bits
    // below from losing digits.
    const auto command = ParseCount(FCommandText, 0xFFFF);
    if (!command)
        return Usage(env, "--command " + FCommandText + ": expected a whole number 0 to $FFFF");
    const auto base = ParseCount(FBaseText, 0xFFFFFFFFu);
    if (!base)
        return Usage(env, "--base " + FBaseText +
                              ": expected an address 0 to $FFFFFFFF, such as 0 or $1000");
    TStationOrder order = StationOrderOf(FLink, JOB_DOWNLOAD_FILES, FFile);
    order.DownloadCommand = static_cast<std::uint32_t>(*command);
    order.DownloadBase = static_cast<std::uint32_t>(*base);
    // The engine passes over a missing file and calls that success: the plan refuses it, and
    // an empty one.
    auto plan = PlanJobOrSay(order, env);
    if (!plan)
        return EXIT_USAGE;
    // Read before the plan is moved into either runner below.
    const std::uint64_t size = plan->Setup.FileSize;
    // The sum is 64-bit, so it cannot wrap at 4 GiB. The end may touch the limit: base $FFFFFFF0
    // with 16 bytes gives exactly $100000000 and passes, 17 bytes are refused.
    if (*base + size > 0x100000000ull)
        return Usage(env, "--base " + FBaseText + ": the file's " + std::to_string(size) +
                              " bytes would reach past the end of the 4 GiB address space");
    // Branches off before MakeTargets because a station takes its instruments as their links
    // appear, not from a list fixed at the start.
    if (FLink.Watch)
        return RunStationJob(std::move(*plan), order, FLink, env);
    const auto targets = MakeTargets(FLink, env);
    if (!targets)
        return EXIT_USAGE;
    return RunOnTargets(std::move(*plan), order, *targets, FLink, env);
}

} // namespace

std::unique_ptr<TCommand> MakeDownloadCommand() {
    return std::make_unique<TDownloadCommand>();
}

} // namespace qx715::cli
