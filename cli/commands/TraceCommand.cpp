// qx715 trace: a job's trace file decoded, one line per frame, with a footer for the service
// engineer.
#include "Subcommands.h"

#include "CommandSupport.h"
#include "ExitStatus.h"
#include "TraceReport.h"

#include <CLI/CLI.hpp>

namespace qx715::cli {

namespace {

constexpr const char *TRACE_EXAMPLES = R"(
Examples:
  qx715 trace debug.log
  qx715 trace debug-ttyUSB3.log | grep -E 'repeat|BAD')";

class TTraceCommand : public TCommand {
public:
    CLI::App *Register(CLI::App &app) override {
        CLI::App *sub =
            app.add_subcommand("trace", "Print a debug.log decoded, one line per frame");
        sub->add_option("FILE", FFile, "Trace file written by a job")->required();
        sub->footer(TRACE_EXAMPLES);
        return sub;
    }

    int Run(TCliEnv &env) override {
        const auto bytes = LoadFile(env, FFile);
        if (!bytes)
            return EXIT_USAGE;
        PrintTrace(env.Out,
                   DecodeTrace(SplitTraceLines(std::string(bytes->begin(), bytes->end()))));
        return EXIT_OK;
    }

private:
    std::string FFile;
};

} // namespace

std::unique_ptr<TCommand> MakeTraceCommand() {
    return std::make_unique<TTraceCommand>();
}

} // namespace qx715::cli
