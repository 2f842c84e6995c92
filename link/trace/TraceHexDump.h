// The trace's hex dump of the bytes sent and received, laid out as TraceWords.h says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

// Appends the hex dump lines of count bytes (16 a line, 79 bytes each) to lines.
void AppendHexDump(std::vector<std::string> &lines, const std::uint8_t *bytes, std::size_t count);
// The same lines appended to text, each followed by CR LF.
void AppendHexDumpText(std::string &text, const std::uint8_t *bytes, std::size_t count);
// How many bytes AppendHexDumpText appends for count bytes.
std::size_t HexDumpTextSize(std::size_t count);
// The same text written at out, which holds HexDumpTextSize(count) bytes.
void PutHexDumpText(char *out, const std::uint8_t *bytes, std::size_t count);

} // namespace qx715
