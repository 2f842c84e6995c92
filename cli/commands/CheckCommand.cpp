// qx715 check: the image checks of an update, run on a file without a device.
#include "Subcommands.h"

#include "CommandSupport.h"
#include "ExitStatus.h"
#include "ImageTools.h"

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
        const auto image = LoadFile(env, FFile);
        if (!image)
            return EXIT_USAGE;
        const TImageFacts facts = ExamineImage(*image);
        PrintImageReport(env.Out, FFile, facts);
        if (facts.Verdict == TImageCheck::icOk)
            return EXIT_OK;
        env.Err << "qx715: " << FFile << ": " << ImageCheckMessage(facts.Verdict) << '\n';
        return EXIT_USAGE;
    }

private:
    std::string FFile;
};

} // namespace

std::unique_ptr<TCommand> MakeCheckCommand() {
    return std::make_unique<TCheckCommand>();
}

} // namespace qx715::cli
