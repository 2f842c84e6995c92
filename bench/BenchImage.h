// The program image every bench client sends, and the result line a client prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx715::bench {

constexpr std::size_t BENCH_BLOCK = 256;

// Whole blocks of a pattern that repeats only every 251 bytes, so a misplaced block shows.
inline std::vector<std::uint8_t> BenchImage(std::size_t blocks) {
    std::vector<std::uint8_t> image(blocks * BENCH_BLOCK);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i % 251) * 7 + 1);
    return image;
}

// FNV-1a of bytes, so the bench can check the instrument holds the image it was sent.
inline std::uint64_t HashBytes(const std::uint8_t *bytes, std::size_t length) {
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < length; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ULL;
    }
    return h;
}

// What a client measured of its own run.
struct TClientResult {
    bool Ok = false;
    std::string Error;
    std::int64_t CpuNs = 0;  // the client process's processor time over the job
    std::int64_t WallNs = 0; // the job, start to end
    // Between the first and the last block's answer, as the client saw them.
    std::int64_t TimedBlocks = 0;
    std::int64_t TimedNs = 0;
};

// Processor time of this process, all threads, user and system.
std::int64_t ProcessCpuNs();

// Where a client goes: a pty path, or "udp:PORT" on 127.0.0.1.
// trace: false runs the job with the trace off, to weigh its cost.
TClientResult RunEngine(const std::string &target, std::int32_t baud, std::size_t blocks,
                        bool trace);
TClientResult RunBare(const std::string &target, std::int32_t baud, std::size_t blocks);

} // namespace qx715::bench
