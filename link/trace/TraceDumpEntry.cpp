// The trace entry of bytes sent or received, put together in place.
#include "link/trace/TraceDumpEntry.h"

#include "link/trace/TraceHexDump.h"
#include "link/trace/TraceTimestamp.h"

#include <charconv>
#include <cstring>

namespace qx715 {

namespace {

struct TCountText {
    char Digits[24];
    std::size_t Size;
};

TCountText CountText(std::size_t count) {
    TCountText text{};
    text.Size = static_cast<std::size_t>(
        std::to_chars(text.Digits, text.Digits + sizeof text.Digits, count).ptr - text.Digits);
    return text;
}

std::size_t HeadSize(const TDumpHead &head, std::size_t digits) {
    return head.Prefix.size() + digits + head.Suffix.size() + TRACE_TIMESTAMP_SIZE + 2;
}

} // namespace

std::size_t DumpEntrySize(const TDumpHead &head, std::size_t count) {
    return HeadSize(head, CountText(count).Size) + HexDumpTextSize(count);
}

void PutDumpEntry(char *out, const TDumpHead &head, const std::uint8_t *bytes, std::size_t count) {
    const TCountText digits = CountText(count);
    auto put = [&out](const char *text, std::size_t size) {
        std::memcpy(out, text, size);
        out += size;
    };
    put(head.Prefix.data(), head.Prefix.size());
    put(digits.Digits, digits.Size);
    put(head.Suffix.data(), head.Suffix.size());
    PutTraceTimestampAt(out, head.At);
    out += TRACE_TIMESTAMP_SIZE;
    put("\r\n", 2);
    PutHexDumpText(out, bytes, count);
}

void AppendDumpEntry(std::string &text, const TDumpHead &head, const std::uint8_t *bytes,
                     std::size_t count) {
    const std::size_t at = text.size();
    text.resize(at + DumpEntrySize(head, count));
    PutDumpEntry(text.data() + at, head, bytes, count);
}

} // namespace qx715
