// The simulated instrument's protocol core: parses requests, keeps memory and mode, answers.
#pragma once

#include "link/protocol/CommTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace qx715::sim {

using TSimClock = std::chrono::steady_clock;

// IspMode() while neither ISP mode has been entered.
constexpr int SIM_ISP_NONE = -1;
// Writes reaching past this many bytes are refused, so a wild address cannot eat the memory.
constexpr std::size_t SIM_MEMORY_LIMIT = 16u << 20;
// The device test answer's payload; WrongTag swaps in SIM_WRONG_TAG.
constexpr char SIM_DEVICE_ANSWER[8] = {'L', 'P', 'C', ' ', '2', '1', '3', '8'};
constexpr char SIM_WRONG_TAG[8] = {'X', 'Y', 'Z', ' ', '2', '1', '3', '8'};
// Line noise sent before an answer by the Noise fault; never contains FRAME_START.
constexpr std::uint8_t SIM_NOISE[5] = {0x55, 0xAA, 0x00, 0xFE, 0x11};
// How many bytes of the answer the Truncated fault lets out.
constexpr std::size_t SIM_TRUNCATED_SIZE = 7;

enum class TSimFaultKind {
    NoAnswer,       // the request is lost: no effect, no answer
    CorruptHeader,  // the answer's header XOR is wrong
    CorruptPayload, // serial: wrong check byte; UDP: first payload byte flipped; empty: bad header
    WrongTag,       // the device test is answered with SIM_WRONG_TAG
    Noise,          // SIM_NOISE goes out before the answer (its own datagram over UDP)
    Late,           // the answer goes out DelayMs late
    Truncated,      // only the first SIM_TRUNCATED_SIZE bytes of the answer go out
    Unplug,         // the device dies: the pty closes, nothing is answered any more
    LateDetached,   // the answer goes out DelayMs late; the answers behind it do not wait for it
    Twice,          // the answer goes out twice, the copy DelayMs after the first
};

// What an answer's header carries in the command and address fields.
enum class TSimEcho {
    Full,        // the request's command and address
    ControlOnly, // the request's command; program and data blocks are answered with address 0
    None,        // command 0 and address 0 for every answer
    ZeroAddress, // the request's command, address 0
    Previous,    // the command and address of the request received before (0 and 0 at first)
    TestCommand, // the device test's command and address 0, whatever was asked
    TestOnly,    // the device test's fields for the device test, 0 and 0 for the others
};

// A fault rule. Every rule counts the valid requests matching Command on its own: the first
// Skip go through untouched, the next Count (-1: all the rest) are hit. Several rules may hit
// the same request; their effects combine (NoAnswer and Unplug win over the others).
struct TSimFault {
    TSimFaultKind Kind = TSimFaultKind::NoAnswer;
    int Command = -1; // -1: any command
    int Skip = 0;
    int Count = 1;
    int DelayMs = 0; // for Late
};

struct TSimOptions {
    bool OneByteChunks = false; // serial answers go out one byte per write, with a small gap
    bool Paced = false;         // serial bytes cross the line at 10 bits per byte at Baud()
    TSimEcho Echo = TSimEcho::Full;
};

// One valid request as it arrived.
struct TSimRequest {
    std::uint16_t Command = 0;
    std::uint32_t Address = 0;
    std::uint16_t Length = 0;
    std::vector<std::uint8_t> Payload;
    std::int32_t Baud = 0;     // the device's rate when it arrived
    std::int32_t LineBaud = 0; // the rate the tool had set on its port (pty only; 0: unknown)
    bool Answered = false;     // false when a fault or the device's mode swallowed it
    TSimClock::time_point Time;
};

// One answer for a transport to send.
struct TSimAnswer {
    std::vector<std::uint8_t> Noise; // goes out before Frame
    std::vector<std::uint8_t> Frame; // as it goes out, faults applied
    TSimClock::time_point SendAt;    // not before this
    std::int32_t Baud = 0;           // the rate it goes out at (the old one for CMD_SET_BAUD)
    bool Unplug = false;             // no bytes: the transport is to close its end
    bool Detached = false;           // later answers do not wait for this one
    // When set, the same Frame goes out once more at this time.
    std::optional<TSimClock::time_point> RepeatAt;
};

// Thread-safe: transports feed it from their threads while tests read the state.
//
// Requests and modes: CMD_ISP_CONTROL address ISP_PROGRAM / ISP_DATA enters that mode,
// ISP_END_PROGRAM after program mode ends the update. CMD_WRITE_PROGRAM is stored only in
// program mode; in data mode every command other than the four control ones (test, rate, ISP,
// program write) is a data block stored at its address. A block outside its mode, or one
// reaching past SIM_MEMORY_LIMIT, is recorded but not answered, so the tool times out.
// Any other valid request gets an empty answer. CMD_SET_BAUD is answered at the old rate, then
// the rate changes; ending the update restarts the instrument, back at LINK_OPEN_BAUD.
// Frames with a bad header or payload check are dropped silently and the parser
// resynchronises on the next FRAME_START.
class TSimDevice {
public:
    TSimDevice() = default;
    TSimDevice(const TSimDevice &) = delete;
    TSimDevice &operator=(const TSimDevice &) = delete;

    // Serial link: gathers the bytes (a request may span calls; noise before FRAME_START is
    // skipped) and answers every complete request. lineBaud is recorded as the tool's rate.
    std::vector<TSimAnswer> FeedSerial(const std::uint8_t *bytes, std::size_t length,
                                       std::int32_t lineBaud = 0);
    // UDP: one datagram holding exactly one request (12 + n bytes, no check byte).
    std::optional<TSimAnswer> FeedDatagram(const std::uint8_t *bytes, std::size_t length);

    void AddFault(const TSimFault &fault);
    void ClearFaults();
    // How many requests each rule has hit so far, in the order the rules were added.
    std::vector<int> FaultHits() const;
    void SetOptions(const TSimOptions &options);
    TSimOptions Options() const;
    // Called after each valid request, on the feeding thread, outside the lock.
    void SetOnRequest(std::function<void(const TSimRequest &)> handler);

    // Contiguous from address 0 to the highest byte written; unwritten bytes are 0xFF.
    std::vector<std::uint8_t> ProgramMemory() const;
    std::vector<std::uint8_t> DataArea() const;
    // Every valid request in arrival order, answered or not; a dead (unplugged) device
    // records nothing more.
    std::vector<TSimRequest> Requests() const;
    // Waits until at least count valid requests have arrived; false on timeout.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    std::int32_t Baud() const;
    int IspMode() const;
    bool ProgramEnded() const;
    bool Unplugged() const;
    // Back to power-on: memory, requests, rate, mode and the parser are cleared. Faults and
    // options stay, their counters start again.
    void Reset();
    // As if the request before the next had carried command and address (an earlier job's).
    void SetPrevious(std::uint16_t command, std::uint32_t address);

private:
    struct TRule {
        TSimFault FFault;
        int FSeen = 0;
        int FHits = 0;
    };
    struct THits {
        bool FNoAnswer = false, FCorruptHeader = false, FCorruptPayload = false;
        bool FWrongTag = false, FNoise = false, FTruncated = false, FUnplug = false;
        bool FDetached = false, FTwice = false;
        int FDelayMs = 0;
        int FRepeatMs = 0;
    };

    std::optional<TSimAnswer> HandleLocked(const std::uint8_t *frame, bool serial,
                                           std::int32_t lineBaud, std::vector<TSimRequest> &done);
    THits MatchFaultsLocked(std::uint16_t command);
    bool ApplyLocked(std::uint16_t command, std::uint32_t address, const std::uint8_t *payload,
                     std::size_t length);
    TSimAnswer BuildAnswer(std::uint16_t command, std::uint32_t address, bool serial,
                           const THits &hits) const;
    void Notify(const std::vector<TSimRequest> &done);

    mutable std::mutex FMutex;
    mutable std::condition_variable FRequestArrived;
    std::vector<std::uint8_t> FRx;
    std::vector<std::uint8_t> FProgram;
    std::vector<std::uint8_t> FData;
    std::vector<TSimRequest> FRequests;
    std::vector<TRule> FRules;
    TSimOptions FOptions;
    std::function<void(const TSimRequest &)> FOnRequest;
    std::int32_t FBaud = LINK_OPEN_BAUD;
    int FIspMode = SIM_ISP_NONE;
    bool FProgramEnded = false;
    bool FUnplugged = false;
    // The request received before the one being answered, for TSimEcho::Previous.
    std::uint16_t FPrevCommand = 0;
    std::uint32_t FPrevAddress = 0;
};

} // namespace qx715::sim
