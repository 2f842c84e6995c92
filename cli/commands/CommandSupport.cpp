// Usage errors, file loading and the port list for the subcommands.
#include "cli/commands/CommandSupport.h"

#include "cli/commands/ImageTools.h"
#include "cli/platform/PortList.h"
#include "link/protocol/CommExceptions.h"
#include "link/protocol/MemoryStream.h"
#include "station/rules/ExitStatus.h"
#include "station/text/JsonLine.h"

#include <filesystem>
#include <fstream>

namespace qx715::cli {

int Usage(TCliEnv &env, const std::string &text) {
    env.Err << "qx715: " << text << '\n';
    UsageRecord(env, text);
    return EXIT_USAGE;
}

void UsageRecord(TCliEnv &env, const std::string &text) {
    // RunCli sets this flag from the raw words before CLI11 parses them, so the record is written
    // even when the parse itself fails.
    if (!env.JsonErrors)
        return;
    const nlohmann::json line{
        {"event", "error"}, {"error_text", text}, {"exit_status", EXIT_USAGE}};
    env.Out << JsonLine(line) << '\n' << std::flush;
}

// On failure the message, and the JSON line when asked for, are already out through Usage. The
// caller only returns EXIT_USAGE and must not report again.
std::optional<std::vector<std::uint8_t>> LoadFile(TCliEnv &env, const std::string &path,
                                                  std::uint64_t limit) {
    std::string problem;
    auto bytes = LoadJobFile(path, limit, problem);
    if (!bytes)
        Usage(env, path + ": " + problem);
    return bytes;
}

std::vector<std::string> ListPorts(TCliEnv &env) {
    // The test is for an injected function, not for its result: an injected empty list stands and
    // the system is not asked.
    return env.ListPorts ? env.ListPorts() : SystemPorts();
}

} // namespace qx715::cli
