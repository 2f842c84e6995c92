// qx715 check: the image checks of an update, run on a file without a device.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/ImageTools.h"
#include "station/rules/ExitStatus.h"

#include <CLI/CLI.hpp>

namespace qx715::cli {

namespace {

constexpr const char *CHECK_EXAMPLES = R"(
Examples:
  qx715 check firmware.bin && echo "image is fine")";

class TCheckCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
        CLI::App *sub = app.add_subcommand("check", "Run the image checks without a device");
        sub->add_option("IMAGE", FFile, "Program image file")->required();
        sub->footer(CHECK_EXAMPLES);
        return sub;
    }

    int Run(TCliEnv &env) override {
        if (const std::string problem = RegularFileProblem(FFile); !problem.empty())
            return Usage(env, FFile + ": " + problem);
        // The size and the length field settle a wrong file; a large one is not read whole
        // for a sum that cannot save it (3 GiB would take seconds and gigabytes).
        constexpr std::uint64_t SUMMED_ANYWAY = 64 * 1024 * 1024;
        std::string problem;
        auto facts = ExamineImageHead(FFile, problem);
        if (!facts)
            return Usage(env, FFile + ": " + problem);
        if (facts->Verdict == TImageCheck::icOk || facts->Size <= SUMMED_ANYWAY) {
            const auto image = LoadFile(env, FFile, JOB_MAX_BYTES);
            if (!image)
                return EXIT_USAGE;
            facts = ExamineImage(*image);
        }
        PrintImageReport(env.Out, FFile, *facts);
        if (facts->Verdict == TImageCheck::icOk)
            return EXIT_OK;
        return Usage(env, FFile + ": " + ImageCheckMessage(facts->Verdict) + " (" +
                              ImageCheckReason(*facts) + ")");
    }

private:
    std::string FFile;
};

} // namespace

std::unique_ptr<TCommand> MakeCheckCommand() {
    return std::make_unique<TCheckCommand>();
}

} // namespace qx715::cli
