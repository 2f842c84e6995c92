// Program image helpers: file checks before a job, the check report, sample images.
#include "ImageTools.h"

#include "Frame.h"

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
    out << "  word sum:     " << sum << (facts.WordSum == 0 ? " (balanced)" : " (not 0)") << '\n';
    if (facts.Verdict == TImageCheck::icOk)
        out << "  verdict:      OK\n";
    else
        out << "  verdict:      " << ImageCheckMessage(facts.Verdict) << '\n';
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
