// qx715 update: checks the program image, then writes it into the instrument on every target.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/LinkOptions.h"
#include "cli/run/JobSetup.h"
#include "cli/run/RunOnTargets.h"
#include "cli/run/StationStart.h"
#include "link/protocol/CommTypes.h"
#include "station/rules/ExitStatus.h"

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
        const TStationOrder order = StationOrderOf(FLink, JOB_UPDATE_PROGRAM, FFile);
        auto plan = PlanJobOrSay(order, env);
        if (!plan)
            return EXIT_USAGE;
        if (FLink.Watch)
            return RunStationJob(std::move(*plan), order, FLink, env);
        const auto targets = MakeTargets(FLink, env);
        if (!targets)
            return EXIT_USAGE;
        return RunOnTargets(std::move(*plan), order, *targets, FLink, env);
    }

    std::string ParseErrorText(const std::string &text) const override {
        return LinkParseErrorText(text, FLink);
    }

private:
    // Register sets this and must come before Run, which uses it without a null test. The parent
    // app owns the subcommand, so it must still exist then.
    CLI::App *FApp = nullptr;
    std::string FFile;
    TLinkOptions FLink;
};

} // namespace

std::unique_ptr<TCommand> MakeUpdateCommand() {
    return std::make_unique<TUpdateCommand>();
}

} // namespace qx715::cli
