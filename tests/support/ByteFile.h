// A file's bytes written or read whole, for the tests' images and data files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx715::test {

void WriteBytes(const std::string &path, const std::vector<std::uint8_t> &bytes);
std::vector<std::uint8_t> ReadBytes(const std::string &path);

} // namespace qx715::test
