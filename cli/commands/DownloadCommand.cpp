// qx715 download: checks the data file and its frame command and base address, then sends it to
// the instrument on every target.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/ImageTools.h"
#include "cli/commands/LinkOptions.h"
#include "cli/commands/NumberText.h"
#include "cli/run/JobSetup.h"
#include "cli/run/RunOnTargets.h"
#include "cli/station/StationStart.h"
#include "link/protocol/CommTypes.h"
#include "station/ExitStatus.h"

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

class TDownloadCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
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
    FLink.Watch = FApp->get_option("--watch")->count() > 0;
    FLink.RetryBase =
        RetryBaseArgs(FLink, "download", FFile, {"--command", FCommandText, "--base", FBaseText});
    // The engine passes over a missing file and calls that success; refuse it here.
    if (const std::string problem = RegularFileProblem(FFile); !problem.empty())
        return Usage(env, FFile + ": " + problem);
    const auto command = ParseCount(FCommandText, 0xFFFF);
    if (!command)
        return Usage(env, "--command " + FCommandText + ": expected a whole number 0 to $FFFF");
    const auto base = ParseCount(FBaseText, 0xFFFFFFFFu);
    if (!base)
        return Usage(env, "--base " + FBaseText +
                              ": expected an address 0 to $FFFFFFFF, such as 0 or $1000");
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(std::filesystem::u8path(FFile), ec);
    if (ec)
        return Usage(env, FFile + ": " + ec.message());
    if (size > JOB_MAX_BYTES)
        return Usage(env, FFile + ": " + TooLargeText());
    // The engine would send nothing and call it done: an instrument logged "ok" with no data.
    if (size == 0)
        return Usage(env, FFile + ": the file is empty: there is nothing to send");
    if (*base + size > 0x100000000ull)
        return Usage(env, "--base " + FBaseText + ": the file's " + std::to_string(size) +
                              " bytes would reach past the end of the 4 GiB address space");
    const auto baud = JobBaud(FLink, env);
    if (!baud)
        return EXIT_USAGE;
    std::optional<std::vector<TJobTarget>> targets;
    if (!FLink.Watch && !(targets = MakeTargets(FLink, env)))
        return EXIT_USAGE;
    TJobRequest request;
    request.Job = JOB_DOWNLOAD_FILES;
    request.Entries = {DownloadEntryFor(FFile, static_cast<std::uint32_t>(*command),
                                        static_cast<std::uint32_t>(*base))};
    // The log names the data by its hash; the engine reads the file itself for each job.
    std::vector<std::uint8_t> bytes;
    if (FLink.Watch || !FLink.Log.empty()) {
        auto loaded = LoadFile(env, FFile, JOB_MAX_BYTES);
        if (!loaded)
            return EXIT_USAGE;
        bytes = std::move(*loaded);
    }
    if (FLink.Watch)
        return RunStationJob(std::move(request), FLink, env, "download", FFile, bytes, *baud);
    return RunOnTargets(std::move(request), *targets, *baud, FLink, env, "download", FFile, bytes);
}

} // namespace

std::unique_ptr<TCommand> MakeDownloadCommand() {
    return std::make_unique<TDownloadCommand>();
}

} // namespace qx715::cli
