// Program image files for the command line: loading, the check report and sample images.
#pragma once

#include "link/protocol/ProgramImage.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qx715::cli {

constexpr std::uint64_t IMAGE_MIN_SIZE = 256;
constexpr std::uint64_t SAMPLE_MAX_SIZE = 256u * 1024 * 1024;

// Empty when path names a regular file; otherwise why it cannot be sent ("no such file" ...).
std::string RegularFileProblem(const std::string &path);

// The facts that the three checks look at, for `qx715 check`.
struct TImageFacts {
    std::uint64_t Size = 0;
    bool HasLengthField = false;
    std::uint32_t LengthField = 0;
    std::uint32_t WordSum = 0;
    bool WordSummed = true; // false when the size or the length field refused the file first
    TImageCheck Verdict = TImageCheck::icOk;
};

TImageFacts ExamineImage(const std::vector<std::uint8_t> &bytes);
// The facts the file's size and its first bytes give, read without loading the rest; Verdict
// icOk when only the word sum is left to check. Nothing when the file cannot be read (a
// message on err then).
std::optional<TImageFacts> ExamineImageHead(const std::string &path, std::string &problem);

// Why a check failed, in English, beside the operator's message: "the length field at offset 4
// says 300 bytes, the file has 256".
std::string ImageCheckReason(const TImageFacts &facts);

// Writes the facts and the verdict (the operator's message when a check fails).
void PrintImageReport(std::ostream &out, const std::string &name, const TImageFacts &facts);

// Writes bytes to path, replacing it; empty on success, otherwise the reason.
std::string WriteWholeFile(const std::string &path, const std::vector<std::uint8_t> &bytes);

} // namespace qx715::cli
