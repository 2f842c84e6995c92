// Fuzzes the trace's hex dump against a reference that writes each line field by field, the
// way the layout is described: digits and gaps, then the character column.
//
// Input: the bytes to dump.
#include "FuzzInput.h"
#include "link/trace/Trace.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace qx715;
using namespace qx715::fuzz;

namespace {

std::string ReferenceLine(const std::uint8_t *bytes, std::size_t n) {
    std::string line = "    ";
    for (std::size_t pos = 0; pos < 16; ++pos) {
        if (pos < n) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%2.2X ", bytes[pos]);
            line += digits;
        } else {
            line += "   ";
        }
        if (pos == 7 || pos == 15)
            line += "   ";
    }
    line += "    ;";
    for (std::size_t pos = 0; pos < 16; ++pos)
        line += pos < n && bytes[pos] > 0x20 ? static_cast<char>(bytes[pos]) : ' ';
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    TFuzzInput in(data, size);
    const std::vector<std::uint8_t> bytes = in.Take(size);
    // Lines already in the trace stay; the dump only appends.
    std::vector<std::string> lines{"earlier line"};
    AppendHexDump(lines, bytes.data(), bytes.size());

    Expect(lines.front() == "earlier line", "earlier lines kept");
    Expect(lines.size() == 1 + (bytes.size() + 15) / 16, "line count",
           std::to_string(lines.size() - 1) + " lines for " + std::to_string(bytes.size()) +
               " bytes");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t start = (i - 1) * 16;
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - start);
        const std::string want = ReferenceLine(bytes.data() + start, n);
        Expect(want.size() == 79, "reference line length");
        Expect(lines[i] == want, "dump line",
               std::to_string(i - 1) + ": [" + lines[i] + "] instead of [" + want + "]");
    }
    return 0;
}
