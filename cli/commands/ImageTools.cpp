// Program image helpers: file checks before a job, the check report, sample images.
#include "cli/commands/ImageTools.h"

#include "link/protocol/Frame.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qx715::cli {

namespace fs = std::filesystem;

std::string RegularFileProblem(const std::string &path) {
    std::error_code ec;
    // The path is UTF-8 text: on Windows fs::path would read it in another code page.
    const fs::file_status st = fs::status(fs::u8path(path), ec);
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
    if (got < std::min<std::uint64_t>(size, sizeof head)) {
        problem = "the file could not be read";
        return std::nullopt;
    }
    TImageFacts facts;
    facts.Size = size;
    facts.HasLengthField = got >= 8;
    if (facts.HasLengthField)
        facts.LengthField = GetLe32(head + 4);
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

void PrintImageReport(std::ostream &out, const std::string &name, const TImageFacts &facts) {
    out << name << '\n';
    out << "  size:         " << facts.Size << " bytes"
        << (facts.Size < IMAGE_MIN_SIZE ? " (at least 256 needed)" : "") << '\n';
    if (facts.HasLengthField)
        out << "  length field: " << facts.LengthField
            << (facts.LengthField == facts.Size ? " (matches the size)"
                                                : " (differs from the size)")
            << '\n';
    else
        out << "  length field: missing\n";
    char sum[16];
    std::snprintf(sum, sizeof sum, "0x%08X", static_cast<unsigned>(facts.WordSum));
    if (facts.WordSummed)
        out << "  word sum:     " << sum << (facts.WordSum == 0 ? " (balanced)" : " (not 0)")
            << '\n';
    else
        out << "  word sum:     not summed (the file is refused before that)\n";
    if (facts.Verdict == TImageCheck::icOk)
        out << "  verdict:      OK\n";
    else
        out << "  verdict:      " << ImageCheckMessage(facts.Verdict) << " ("
            << ImageCheckReason(facts) << ")\n";
}

std::string WriteWholeFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return "cannot create the file";
    file.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file)
        return "cannot write the file";
    return {};
}

} // namespace qx715::cli
