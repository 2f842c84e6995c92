// The words of the trace's line kinds and the layout of its hex dump: the writers put them
// into the lines and the decoder looks for them, so both read them from here. Each header line
// ends with the timestamp; the lines of a dump follow the header of a request or a chunk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx715 {

// "发送%d字节数据" in GBK (code page 936): a request sent; its dump follows.
inline constexpr char TRACE_SEND_PREFIX[] = "\xB7\xA2\xCB\xCD";                 // 发送
inline constexpr char TRACE_SEND_SUFFIX[] = "\xD7\xD6\xBD\xDA\xCA\xFD\xBE\xDD"; // 字节数据
// "RECEIVE %d BYTES": a chunk the serial port delivered; its dump follows.
inline constexpr char TRACE_RECEIVE_PREFIX[] = "RECEIVE ";
inline constexpr char TRACE_RECEIVE_SUFFIX[] = " BYTES";
// The serial port opened or closed, then its name; or it would not open, then the cause.
inline constexpr char TRACE_OPEN_PREFIX[] = "OPEN ";
inline constexpr char TRACE_OPEN_FAILED_PREFIX[] = "OPEN FAILED ";
inline constexpr char TRACE_CLOSE_PREFIX[] = "CLOSE ";
// The tool's own notes, each a line with its timestamp: a rate the open port would not take
// ("RATE 12345 NOT SUPPORTED BY port"), a failure that has no error code of its own, and a
// warning about what slows the link down or how the instrument answers.
inline constexpr char TRACE_RATE_PREFIX[] = "RATE ";
inline constexpr char TRACE_RATE_REFUSED[] = " NOT SUPPORTED BY ";
inline constexpr char TRACE_ERROR_PREFIX[] = "ERROR ";
inline constexpr char TRACE_WARNING_PREFIX[] = "WARNING ";
// The UDP client activated and deactivated; both lines begin with TRACE_UDP_PREFIX.
inline constexpr char TRACE_UDP_PREFIX[] = "UDP ";
// kept letter for letter, as operators know it
inline constexpr char TRACE_UDP_OPENED[] = "UDP IS OPENED AT";
inline constexpr char TRACE_UDP_CLOSED[] = "UDP CLOSED AT";

// A dump line: up to TRACE_DUMP_BYTES bytes, each as two upper-case hex digits at
// TraceDumpColumn(i); a ';' at TRACE_DUMP_SEMICOLON; behind it each byte as TraceDumpShown
// gives it; spaces everywhere else, up to TRACE_DUMP_LINE_SIZE.
inline constexpr std::size_t TRACE_DUMP_BYTES = 16;
inline constexpr std::size_t TRACE_DUMP_LINE_SIZE = 79;
inline constexpr std::size_t TRACE_DUMP_INDENT = 4; // the spaces before the first byte
inline constexpr std::size_t TRACE_DUMP_SEMICOLON = 62;
inline constexpr std::size_t TRACE_DUMP_CHAR_COLUMN = TRACE_DUMP_SEMICOLON + 1;

// Where byte i's two digits go: a space between bytes, two more between the groups of eight.
constexpr std::size_t TraceDumpColumn(std::size_t i) {
    return TRACE_DUMP_INDENT + 3 * i + (i >= TRACE_DUMP_BYTES / 2 ? 3 : 0);
}

// The character column: a byte above 0x20 as itself, a space for the others.
constexpr char TraceDumpShown(std::uint8_t byte) {
    return byte > 0x20 ? static_cast<char>(byte) : ' ';
}

static_assert(TraceDumpColumn(TRACE_DUMP_BYTES - 1) + 2 < TRACE_DUMP_SEMICOLON);
static_assert(TRACE_DUMP_CHAR_COLUMN + TRACE_DUMP_BYTES == TRACE_DUMP_LINE_SIZE);

} // namespace qx715
