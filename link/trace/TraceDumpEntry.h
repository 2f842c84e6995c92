// A trace entry of bytes sent or received: its head line, the prefix, the byte count, the
// suffix and the timestamp, then the dump of the bytes, every line ended by CR LF. One is made
// for every request and every chunk received, so it is put together in place, allocating
// nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx715 {

struct TDumpHead {
    std::string_view Prefix, Suffix;
    std::chrono::system_clock::time_point At;
};

// How many bytes the entry of count bytes takes.
std::size_t DumpEntrySize(const TDumpHead &head, std::size_t count);
// Writes the entry at out, which holds DumpEntrySize(head, count) bytes.
void PutDumpEntry(char *out, const TDumpHead &head, const std::uint8_t *bytes, std::size_t count);
// The same appended to text.
void AppendDumpEntry(std::string &text, const TDumpHead &head, const std::uint8_t *bytes,
                     std::size_t count);

} // namespace qx715
