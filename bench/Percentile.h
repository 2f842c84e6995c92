// Order statistics of the bench's samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qx715::bench {

// The q-quantile (0..1) by the nearest-rank rule; 0 for no samples.
inline std::int64_t Percentile(std::vector<std::int64_t> samples, double q) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    auto rank = static_cast<std::size_t>(q * static_cast<double>(samples.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, samples.size());
    return samples[rank - 1];
}

} // namespace qx715::bench
