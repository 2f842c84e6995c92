// Codes and limits shared by the engine, its front-ends and the simulated instrument.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx715 {

// Job codes (FJob); 0 while idle.
constexpr std::uint8_t JOB_DOWNLOAD_FILES = 3;
constexpr std::uint8_t JOB_UPDATE_PROGRAM = 4;
// Opens the link, runs the device test at the opening rate and closes it: no programming mode.
constexpr std::uint8_t JOB_PROBE_DEVICE = 5;

// Job result kinds (FResult).
constexpr std::int32_t JOB_RESULT_OK = 0;
constexpr std::int32_t JOB_RESULT_ERROR = 1;
constexpr std::int32_t JOB_RESULT_UNKNOWN = 2;

// Error codes (FErrorCode).
constexpr std::int32_t ERR_NONE = 0;
constexpr std::int32_t ERR_CANCELLED = -1;
constexpr std::int32_t ERR_COMMUNICATION = -2;
constexpr std::int32_t ERR_START_ISP = -3;
constexpr std::int32_t ERR_TEST_DEVICE = -4;
constexpr std::int32_t ERR_OPEN_PORT = -5;

// Frame commands.
constexpr std::uint16_t CMD_TEST_DEVICE = 0x20;
constexpr std::uint16_t CMD_SET_BAUD = 0x2B;
constexpr std::uint16_t CMD_WRITE_PROGRAM = 0x2E;
constexpr std::uint16_t CMD_ISP_CONTROL = 0x2F;
constexpr std::uint16_t CMD_WRITE_DATA = 0x30;

// CMD_ISP_CONTROL addresses.
constexpr std::uint32_t ISP_PROGRAM = 0;
constexpr std::uint32_t ISP_DATA = 1;
constexpr std::uint32_t ISP_END_PROGRAM = 0xFFFFFFFFu;

constexpr std::uint8_t FRAME_START = 0x03;
constexpr std::uint8_t FRAME_MARKER = 0xFF;
constexpr std::size_t FRAME_HEADER_SIZE = 12;
constexpr std::size_t MAX_REQUEST_PAYLOAD = 1020;
constexpr std::size_t FRAME_BUFFER_SIZE = FRAME_HEADER_SIZE + MAX_REQUEST_PAYLOAD + 1; // 1033
constexpr std::size_t RX_BUFFER_SIZE = 4096;
constexpr std::size_t MAX_ANSWER_PAYLOAD = RX_BUFFER_SIZE - FRAME_HEADER_SIZE - 1; // 4083

constexpr std::size_t BLOCK_SIZE = 256;
constexpr int RESPONSE_TIMEOUT_MS = 600;
constexpr int UDP_RECEIVE_TIMEOUT_MS = 400;
constexpr int LINK_PAUSE_MS = 30;
constexpr int PROGRESS_THROTTLE_MS = 70;
constexpr std::int32_t LINK_OPEN_BAUD = 9600;

// The operator's rate when none has been chosen.
constexpr std::int32_t DEFAULT_BAUD_RATE = 57600;
// A download's command and base address when none are given, as the operator would type them.
constexpr const char *DEFAULT_DOWNLOAD_COMMAND = "$30";
constexpr const char *DEFAULT_DOWNLOAD_BASE = "0";

// The port name that selects the UDP link.
constexpr const char *NET_PORT_NAME = "TCP/IP";

// The device test: the probe we send and the tag the controller answers with.
constexpr char DEVICE_PROBE[8] = {'S', 'Y', 'N', 'C', 'H', 'R', 'O', ' '};
constexpr char DEVICE_TAG[4] = {'L', 'P', 'C', ' '};

} // namespace qx715
