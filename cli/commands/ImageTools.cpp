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

// Lays out image facts as an indented report and writes byte vectors to disk. PrintImageReport
// judges no image itself: it relies on a TImageFacts its caller has filled, and shows the length
// field and word sum only where their flags say they exist. WriteWholeFile returns a failure as
// text and leaves the printing to its caller.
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
    // Holds "0x", eight digits and the terminator, 11 characters in all; a sum of 26 prints as
    // 0x0000001A.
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
    // Opening already empties an existing file, so its old content is gone even if the write
    // fails.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return "cannot create the file";
    file.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered bytes, so the test after it also catches an error that shows up
    // only then, such as a full disk.
    file.close();
    if (!file)
        return "cannot write the file";
    return {};
}

} // namespace qx715::cli
