// Helpers of the command-line tests: in-process runs, image files (ByteFile.h).
#pragma once

#include "ByteFile.h"
#include "cli/CliApp.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qx715::test {

struct TCliRun {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// Runs the command line in this process (no signal watching), output not on a terminal;
// ports, when given, stands in for the system's port list, adapterFolder for /dev/serial/by-id.
TCliRun RunInProcess(const std::vector<std::string> &args,
                     std::function<std::vector<std::string>()> ports = {},
                     const std::string &adapterFolder = {});

// Sets the word at offset 8 so that the little-endian word sum is 0.
void BalanceWordSum(std::vector<std::uint8_t> &bytes);

} // namespace qx715::test
