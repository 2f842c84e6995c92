// The job's file: checks, loading, a download's entry.
#include "station/JobFile.h"

#include "link/protocol/Frame.h"
#include "link/protocol/MemoryStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qx715 {

namespace fs = std::filesystem;

// Checks a job's file and loads it. LoadJobFile refuses by file type, size and
// TMemoryStream::CheckLoadable before it allocates a buffer and reads. ExamineImage judges bytes
// already in memory, ExamineImageHead only the size and the first eight bytes; both fill a
// TImageFacts, whose verdict ImageCheckReason words. The functions that open a file return nothing
// on failure and leave the reason in problem.
std::string TooLargeText() {
    return "larger than " + std::to_string(JOB_MAX_BYTES) +
           " bytes (2 GiB - 1), the most a job can send";
}

std::string RegularFileProblem(const std::string &path) {
    std::error_code ec;
    // The path is UTF-8 text: on Windows fs::path would read it in another code page.
    const fs::file_status st = fs::status(fs::u8path(path), ec);
    // Tested before ec, because status may set ec for a missing file too, and the fixed wording
    // should win over the system's.
    if (st.type() == fs::file_type::not_found)
        return "no such file";
    if (ec)
        return ec.message();
    if (st.type() == fs::file_type::directory)
        return "is a folder, not a file";
    if (st.type() != fs::file_type::regular)
        return "is not a regular file";
    return {};
}

TImageFacts ExamineImage(const std::vector<std::uint8_t> &bytes) {
    TImageFacts facts;
    facts.Size = bytes.size();
    if (bytes.size() >= 8) {
        facts.HasLengthField = true;
        facts.LengthField = GetLe32(bytes.data() + 4);
    }
    // Only whole words count: 10 bytes give the words at 0 and 4, and the last two bytes are left
    // out. The sum wraps at 32 bits, so 0xFFFFFFFF plus 1 gives 0.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        facts.WordSum += GetLe32(bytes.data() + i);
    facts.Verdict = CheckProgramImage(bytes.data(), bytes.size());
    return facts;
}

std::optional<TImageFacts> ExamineImageHead(const std::string &path, std::string &problem) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(fs::u8path(path), ec);
    if (ec) {
        problem = ec.message();
        return std::nullopt;
    }
    std::uint8_t head[8] = {};
    std::ifstream in(fs::u8path(path), std::ios::binary);
    in.read(reinterpret_cast<char *>(head), sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    // A file shorter than eight bytes is no read error: with size 5, got 5 passes, while size 100
    // with got 3 is refused. A failed open gives got 0, so it is caught here for a file that is
    // not empty.
    if (got < std::min<std::uint64_t>(size, sizeof head)) {
        problem = "the file could not be read";
        return std::nullopt;
    }
    TImageFacts facts;
    facts.Size = size;
    facts.HasLengthField = got >= 8;
    if (facts.HasLengthField)
        facts.LengthField = GetLe32(head + 4);
    // WordSum stays 0 here without having been computed; this flag keeps it from being taken for a
    // real sum.
    facts.WordSummed = false;
    facts.Verdict = CheckImageHead(head, got, size);
    return facts;
}

std::string ImageCheckReason(const TImageFacts &facts) {
    char text[160];
    switch (facts.Verdict) {
    case TImageCheck::icTooShort:
        std::snprintf(text, sizeof text, "fewer than %llu bytes: the file has %llu",
                      static_cast<unsigned long long>(IMAGE_MIN_SIZE),
                      static_cast<unsigned long long>(facts.Size));
        return text;
    case TImageCheck::icBadLength:
        // One verdict has two wordings. The size is looked at first, so a file over the maximum is
        // described by its size whatever its length field says.
        if (facts.Size > IMAGE_MAX_SIZE)
            std::snprintf(text, sizeof text,
                          "the file has %llu bytes, more than the %llu a job can send",
                          static_cast<unsigned long long>(facts.Size),
                          static_cast<unsigned long long>(IMAGE_MAX_SIZE));
        else
            std::snprintf(text, sizeof text,
                          "the length field at offset 4 says %u bytes, the file has %llu",
                          static_cast<unsigned>(facts.LengthField),
                          static_cast<unsigned long long>(facts.Size));
        return text;
    case TImageCheck::icBadChecksum:
        std::snprintf(text, sizeof text, "the 32-bit word sum is 0x%08X, not 0",
                      static_cast<unsigned>(facts.WordSum));
        return text;
    case TImageCheck::icOk:
        break;
    }
    return {};
}

// cause is written only when CheckLoadable throws or the open fails with an errno; the other
// refusals leave it as the caller set it.
std::optional<std::vector<std::uint8_t>> LoadJobFile(const std::string &path, std::uint64_t limit,
                                                     std::string &problem, std::error_code *cause) {
    if (problem = RegularFileProblem(path); !problem.empty())
        return std::nullopt;
    std::error_code ec;
    // On an error file_size returns the largest value, which exceeds a limit; testing ec after the
    // call keeps that from being reported as a file too large.
    if (fs::file_size(fs::u8path(path), ec) > limit && !ec) {
        problem = limit == JOB_MAX_BYTES ? TooLargeText() : "larger than 4 GiB - 1 bytes";
        return std::nullopt;
    }
    try {
        TMemoryStream::CheckLoadable(path);
    } catch (const Exception &e) {
        problem = e.what();
        if (cause)
            *cause = e.Cause().Code;
        return std::nullopt;
    }
    // Read straight into the buffer the job takes over, so an image is held once, not twice.
    errno = 0;
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) {
        // errno was cleared before the open, so an old error is not blamed on this file. It is
        // copied at once because later calls may overwrite it.
        const int error = errno;
        problem = error ? std::strerror(error) : "the file could not be opened";
        if (cause && error)
            *cause = std::error_code(error, std::generic_category());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(fs::u8path(path), ec)));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The buffer has the size the file had just before the read. If 1000 bytes shrank to 900, the
    // read fails; if they grew to 1100, peek finds another byte instead of the end. Either way no
    // partial content is returned.
    if (ec || !in || in.peek() != std::ifstream::traits_type::eof()) {
        problem = "the file could not be read whole (did it change while it was read?)";
        return std::nullopt;
    }
    return bytes;
}

std::string EngineHexText(std::uint32_t value) {
    char text[16];
    // No padding: 0 gives "$0", and the longest result, "$FFFFFFFF", fits the buffer.
    std::snprintf(text, sizeof text, "$%X", static_cast<unsigned>(value));
    return text;
}

TDownloadEntry DownloadEntryFor(const std::string &file, std::uint32_t command,
                                std::uint32_t base) {
    // The engine skips an entry captioned "-", so such a file is captioned by its path.
    std::string caption = fs::path(file).filename().string();
    // The name is empty when the path ends in a separator. "-" becomes "./-", which no longer
    // equals the caption the engine skips.
    if (caption == "-" || caption.empty())
        caption = "./" + file;
    return {file, caption, EngineHexText(command), EngineHexText(base)};
}

} // namespace qx715
