// The byte trace of one job: text lines (GBK where they hold our own words), the hex dump
// layout, the timestamp and the debug.log file format. Not thread-safe: the engine guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx715 {

// "发送%d字节数据" in GBK (code page 936): the send line's text before its byte count.
extern const char TRACE_SEND_PREFIX[];
// "字节数据" in GBK: the send line's text after its byte count.
extern const char TRACE_SEND_SUFFIX[];

// " yy-mm-dd hh:nn:ss zzz " of the current local time.
std::string TraceTimestamp();

// Appends the hex dump lines of count bytes (16 a line, 79 bytes each) to lines.
void AppendHexDump(std::vector<std::string> &lines, const std::uint8_t *bytes, std::size_t count);
// The same lines appended to text, each followed by CR LF.
void AppendHexDumpText(std::string &text, const std::uint8_t *bytes, std::size_t count);
// How many bytes AppendHexDumpText appends for count bytes.
std::size_t HexDumpTextSize(std::size_t count);

// One job's trace as debug.log holds it: every line followed by CR LF. One text rather than a
// list of strings, so a line costs its own bytes and nothing more.
class TTraceText {
public:
    void Clear() { FText.clear(); }
    void Reserve(std::size_t bytes) { FText.reserve(bytes); }
    void Add(std::string_view line);
    void AddHexDump(const std::uint8_t *bytes, std::size_t count);
    // Takes the place of bytes that Fill writes later, so lines formatted late keep their order.
    std::size_t Hold(std::size_t bytes);
    void Fill(std::size_t at, std::string_view text);
    const std::string &Text() const { return FText; }
    std::vector<std::string> Lines() const;

private:
    std::string FText;
};

// Writes the bytes as they are to a new file at path. Throws EFileError on failure.
void SaveTraceText(const std::string &text, const std::string &path);
// Writes every line followed by CR LF.
void SaveTraceFile(const std::vector<std::string> &lines, const std::string &path);

} // namespace qx715
