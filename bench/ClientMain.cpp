// qx715-bench-client: one program update by the engine (with or without its trace) or by the
// bare loop, then one "RESULT" line. Its own process, so its processor time and memory are the
// tool's alone.
#include "BenchImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qx715::bench;

int main(int argc, char **argv) {
    const std::string mode = argc == 5 ? argv[1] : "";
    if (mode != "engine" && mode != "engine-notrace" && mode != "bare") {
        std::fprintf(
            stderr,
            "usage: qx715-bench-client engine|engine-notrace|bare PTY|udp:PORT BAUD BLOCKS\n");
        return 2;
    }
    const std::string target = argv[2];
    const auto baud = static_cast<std::int32_t>(std::atoi(argv[3]));
    const auto blocks = static_cast<std::size_t>(std::atoll(argv[4]));
    const TClientResult r = mode == "bare" ? RunBare(target, baud, blocks)
                                           : RunEngine(target, baud, blocks, mode == "engine");
    std::printf("RESULT ok=%d cpu_ns=%lld wall_ns=%lld timed_blocks=%lld timed_ns=%lld error=%s\n",
                r.Ok ? 1 : 0, static_cast<long long>(r.CpuNs), static_cast<long long>(r.WallNs),
                static_cast<long long>(r.TimedBlocks), static_cast<long long>(r.TimedNs),
                r.Error.empty() ? "-" : r.Error.c_str());
    return r.Ok ? 0 : 1;
}
