// The words of the trace's line kinds: the writers put them into the lines and the decoder
// looks for them, so both read them from here. Each header line ends with the timestamp.
#pragma once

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
// The UDP client activated and deactivated; both lines begin with TRACE_UDP_PREFIX.
inline constexpr char TRACE_UDP_PREFIX[] = "UDP ";
// kept letter for letter, as operators know it
inline constexpr char TRACE_UDP_OPENED[] = "UDP IS OPENED AT";
inline constexpr char TRACE_UDP_CLOSED[] = "UDP CLOSED AT";

} // namespace qx715
