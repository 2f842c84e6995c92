// The byte trace of one job: text lines (GBK where they hold our own words), the hex dump
// layout, the timestamp and the debug.log file format. Not thread-safe: the engine guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// Writes every line followed by CR LF, bytes as they are. Throws EFileError on failure.
void SaveTraceFile(const std::vector<std::string> &lines, const std::string &path);

} // namespace qx715
