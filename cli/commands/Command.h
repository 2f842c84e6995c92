// One subcommand of qx715: it adds its own CLI11 sub-app (options, help text, examples) and runs
// itself once the command line has been parsed.
#pragma once

#include "cli/CliApp.h"

#include <string>

namespace CLI {
class App;
}

namespace qx715::cli {

class TCommand {
public:
    virtual ~TCommand() = default;
    // Adds the subcommand to app and returns it. The parsed values land in this object, which
    // outlives the parse.
    virtual CLI::App *Register(CLI::App &app) = 0;
    // Runs the parsed subcommand; returns the exit status.
    virtual int Run(TCliEnv &env) = 0;
    // CLI11's message for a parse error, in the command's own words where it has some.
    virtual std::string ParseErrorText(const std::string &text) const { return text; }
};

} // namespace qx715::cli
