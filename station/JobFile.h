// The job's file, checked and loaded the same way for the command line and the production
// window: a regular file, small enough for a job, read whole; a program image's checks with
// their reasons; a download's entry for a data file.
#pragma once

#include "link/engine/JobRequest.h"
#include "link/protocol/ProgramImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qx715 {

// The smallest program image the checks take.
constexpr std::uint64_t IMAGE_MIN_SIZE = 256;
// The most a job sends: the engine counts progress in 32-bit signed numbers.
constexpr std::uint64_t JOB_MAX_BYTES = 0x7FFFFFFF;
// "larger than 2147483647 bytes (2 GiB - 1), the most a job can send"
std::string TooLargeText();

// Empty when path names a regular file; otherwise why it cannot be sent ("no such file" ...).
std::string RegularFileProblem(const std::string &path);

// The facts that the three checks look at (`qx715 check` shows them).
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

// The file's bytes, read straight into the buffer the job takes over; nothing when it cannot
// be sent (problem says why: not a regular file, larger than limit, unreadable, changed while
// it was read), and cause the system's error when it gave one.
std::optional<std::vector<std::uint8_t>> LoadJobFile(const std::string &path, std::uint64_t limit,
                                                     std::string &problem,
                                                     std::error_code *cause = nullptr);

// "$1F40": the engine's own hexadecimal form, which carries every 32-bit value.
std::string EngineHexText(std::uint32_t value);

// The download's entry for file: captioned by its name (by its path when the name is "-",
// which the engine would pass over), with the command and base address in the engine's form.
TDownloadEntry DownloadEntryFor(const std::string &file, std::uint32_t command, std::uint32_t base);

} // namespace qx715
