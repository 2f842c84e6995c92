// Usage errors, file loading and the port list for the subcommands.
#include "cli/commands/CommandSupport.h"

#include "cli/commands/ImageTools.h"
#include "cli/platform/PortList.h"
#include "link/protocol/CommExceptions.h"
#include "link/protocol/MemoryStream.h"
#include "station/ExitStatus.h"

#include <filesystem>
#include <fstream>

namespace qx715::cli {

int Usage(TCliEnv &env, const std::string &text) {
    env.Err << "qx715: " << text << '\n';
    return EXIT_USAGE;
}

std::string TooLargeText() {
    return "larger than " + std::to_string(JOB_MAX_BYTES) +
           " bytes (2 GiB - 1), the most a job can send";
}

std::optional<std::vector<std::uint8_t>> LoadFile(TCliEnv &env, const std::string &path,
                                                  std::uint64_t limit) {
    if (const std::string problem = RegularFileProblem(path); !problem.empty()) {
        Usage(env, path + ": " + problem);
        return std::nullopt;
    }
    std::error_code ec;
    if (std::filesystem::file_size(std::filesystem::u8path(path), ec) > limit && !ec) {
        Usage(env, path + ": " +
                       (limit == JOB_MAX_BYTES ? TooLargeText() : "larger than 4 GiB - 1 bytes"));
        return std::nullopt;
    }
    try {
        TMemoryStream::CheckLoadable(path);
    } catch (const Exception &e) {
        Usage(env, path + ": " + e.what());
        return std::nullopt;
    }
    // Read straight into the buffer the job takes over, so an image is held once, not twice.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::filesystem::file_size(std::filesystem::u8path(path), ec)));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (ec || !in || in.peek() != std::ifstream::traits_type::eof()) {
        Usage(env, path + ": the file could not be read whole (did it change while it was read?)");
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string> ListPorts(TCliEnv &env) {
    return env.ListPorts ? env.ListPorts() : SystemPorts();
}

} // namespace qx715::cli
