// Program image files for the command line: loading, the check report and sample images.
#pragma once

#include "station/JobFile.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qx715::cli {

constexpr std::uint64_t SAMPLE_MAX_SIZE = 256u * 1024 * 1024;

// Writes the facts and the verdict (the operator's message when a check fails).
void PrintImageReport(std::ostream &out, const std::string &name, const TImageFacts &facts);

// Writes bytes to path, replacing it; empty on success, otherwise the reason.
std::string WriteWholeFile(const std::string &path, const std::vector<std::uint8_t> &bytes);

} // namespace qx715::cli
