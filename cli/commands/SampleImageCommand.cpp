// qx715 sample-image: writes a program image that passes the checks, for tests.
#include "cli/commands/Subcommands.h"

#include "cli/commands/CommandSupport.h"
#include "cli/commands/ImageTools.h"
#include "cli/commands/NumberText.h"
#include "station/rules/ExitStatus.h"

#include <CLI/CLI.hpp>

namespace qx715::cli {

namespace {

constexpr const char *SAMPLE_EXAMPLES = R"(
Examples:
  qx715 sample-image test.bin --size 20000)";

class TSampleImageCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
        CLI::App *sub = app.add_subcommand("sample-image", "Write a valid program image for tests");
        sub->add_option("FILE", FFile, "File to write")->required();
        // The size is taken as text so that ParseCount reads it: 4096, $1000 and 0x1000 all give
        // the same size. The default shown in the help is what FSizeText holds at this moment.
        sub->add_option("--size", FSizeText, "Size in bytes, 256 to 268435456")
            ->capture_default_str();
        sub->footer(SAMPLE_EXAMPLES);
        return sub;
    }

    int Run(TCliEnv &env) override {
        const auto sampleSize = ParseCount(FSizeText, SAMPLE_MAX_SIZE);
        // An empty result covers both a text that is no number and a value above the maximum.
        // ParseCount accepts values from 0, so the lower bound is tested here, after the test that
        // makes the dereference valid.
        if (!sampleSize || *sampleSize < IMAGE_MIN_SIZE)
            return Usage(env, "--size " + FSizeText + ": expected a number of bytes from 256 to " +
                                  std::to_string(SAMPLE_MAX_SIZE));
        const auto size = static_cast<std::uint32_t>(*sampleSize);
        const std::vector<std::uint8_t> image = MakeProgramImage(size, size);
        // An empty text means the file was written; anything else is the reason it was not, and
        // ends the command before "wrote" is printed.
        if (const std::string problem = WriteWholeFile(FFile, image); !problem.empty())
            return Usage(env, FFile + ": " + problem);
        env.Out << "wrote " << FFile << " (" << size << " bytes)\n";
        return EXIT_OK;
    }

private:
    std::string FFile;
    std::string FSizeText = "4096";
};

} // namespace

std::unique_ptr<TCommand> MakeSampleImageCommand() {
    return std::make_unique<TSampleImageCommand>();
}

} // namespace qx715::cli
