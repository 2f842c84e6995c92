// qx715 update: checks the program image, then writes it into the instrument on every target.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/ImageTools.h"
#include "cli/commands/LinkOptions.h"
#include "cli/run/JobSetup.h"
#include "cli/run/RunOnTargets.h"
#include "cli/station/StationStart.h"
#include "link/protocol/CommTypes.h"
#include "station/ExitStatus.h"

#include <CLI/CLI.hpp>

namespace qx715::cli {

namespace {

constexpr const char *UPDATE_EXAMPLES = R"(
Examples:
  qx715 update firmware.bin --port /dev/ttyUSB0
  qx715 update firmware.bin --port /dev/ttyUSB0 --baud 115200 --trace /tmp/flash.log
  qx715 update firmware.bin --udp 192.168.1.20:5000
  qx715 update firmware.bin --port /dev/ttyUSB0 --port /dev/ttyUSB1 --json > flash.jsonl
  qx715 update firmware.bin --port 'by-id:usb-FTDI_*'
  qx715 update firmware.bin --watch --baud 115200 --log station.csv --trace logs/)";

class TUpdateCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
        FApp = app.add_subcommand("update", "Write a program image into the instrument");
        FApp->add_option("IMAGE", FFile, "Program image file (*.bin)")->required();
        AddLinkOptions(*FApp, FLink);
        FApp->footer(UPDATE_EXAMPLES);
        return FApp;
    }

    int Run(TCliEnv &env) override {
        FLink.Targets = TargetsInOrder(*FApp);
        FLink.Watch = FApp->get_option("--watch")->count() > 0;
        FLink.RetryBase = RetryBaseArgs(FLink, "update", FFile);
        if (const std::string problem = RegularFileProblem(FFile); !problem.empty())
            return Usage(env, FFile + ": " + problem);
        // A file whose size or length field is wrong is refused before the rest is read.
        std::string problem;
        const auto head = ExamineImageHead(FFile, problem);
        if (!head)
            return Usage(env, FFile + ": " + problem);
        if (head->Verdict != TImageCheck::icOk)
            return Usage(env, FFile + ": " + ImageCheckMessage(head->Verdict) + " (" +
                                  ImageCheckReason(*head) + ")");
        auto image = LoadFile(env, FFile, JOB_MAX_BYTES);
        if (!image)
            return EXIT_USAGE;
        const TImageFacts facts = ExamineImage(*image);
        if (facts.Verdict != TImageCheck::icOk)
            return Usage(env, FFile + ": " + ImageCheckMessage(facts.Verdict) + " (" +
                                  ImageCheckReason(facts) + ")");
        const auto baud = JobBaud(FLink, env);
        if (!baud)
            return EXIT_USAGE;
        TJobRequest request;
        request.Job = JOB_UPDATE_PROGRAM;
        if (FLink.Watch) {
            request.Image = *image;
            return RunStationJob(std::move(request), FLink, env, "update", FFile, *image, *baud);
        }
        const auto targets = MakeTargets(FLink, env);
        if (!targets)
            return EXIT_USAGE;
        request.Image = std::move(*image);
        return RunOnTargets(std::move(request), *targets, *baud, FLink, env, "update", FFile, {});
    }

    std::string ParseErrorText(const std::string &text) const override {
        return LinkParseErrorText(text, FLink);
    }

private:
    CLI::App *FApp = nullptr;
    std::string FFile;
    TLinkOptions FLink;
};

} // namespace

std::unique_ptr<TCommand> MakeUpdateCommand() {
    return std::make_unique<TUpdateCommand>();
}

} // namespace qx715::cli
