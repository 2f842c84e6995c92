// Usage errors, file loading and the port list for the commands.
#include "CliSupport.h"

#include "CommExceptions.h"
#include "ExitStatus.h"
#include "ImageTools.h"
#include "MemoryStream.h"
#include "PortList.h"

namespace qx715::cli {

int Usage(TCliEnv &env, const std::string &text) {
    env.Err << "qx715: " << text << '\n';
    return EXIT_USAGE;
}

// Loads a whole regular file; nothing (and a message on err) when that is impossible.
std::optional<std::vector<std::uint8_t>> LoadFile(TCliEnv &env, const std::string &path) {
    if (const std::string problem = RegularFileProblem(path); !problem.empty()) {
        Usage(env, path + ": " + problem);
        return std::nullopt;
    }
    TMemoryStream stream;
    try {
        stream.LoadFromFile(path);
    } catch (const Exception &e) {
        Usage(env, path + ": " + e.what());
        return std::nullopt;
    }
    return stream.Bytes();
}

std::vector<std::string> ListPorts(TCliEnv &env) {
    return env.ListPorts ? env.ListPorts() : SystemPorts();
}

} // namespace qx715::cli
