// Request framing and answer acceptance: pure byte work, no threads and no I/O.
#pragma once

#include "link/protocol/CommTypes.h"

#include <cstddef>
#include <cstdint>

namespace qx715 {

// XOR of count bytes.
std::uint8_t XorBytes(const std::uint8_t *bytes, std::size_t count);

std::uint16_t GetLe16(const std::uint8_t *p);
std::uint32_t GetLe32(const std::uint8_t *p);
void PutLe16(std::uint8_t *p, std::uint16_t v);
void PutLe32(std::uint8_t *p, std::uint32_t v);

// Writes the 12-byte request header for command, address and payload length into frame.
void BuildHeader(std::uint8_t *frame, std::uint16_t command, std::uint32_t address,
                 std::uint16_t length);

// Builds a whole request into frame (at least FRAME_BUFFER_SIZE bytes) and returns its length.
// withCheck: the serial link's payload check byte follows a non-empty payload.
// length must not exceed MAX_REQUEST_PAYLOAD.
std::size_t BuildRequest(std::uint8_t *frame, std::uint16_t command, std::uint32_t address,
                         const std::uint8_t *payload, std::size_t length, bool withCheck);

// The answer being gathered from the serial link: FRxBuf with FRxCount bytes; FRxExpected is
// the payload length of the accepted answer (0 while none is accepted).
struct TRxState {
    std::uint8_t FRxBuf[RX_BUFFER_SIZE] = {};
    std::int32_t FRxCount = 0;
    std::int32_t FRxExpected = 0;
};

// Gathers one received chunk and runs the acceptance test on what is gathered.
// Returns true when the gathered bytes form an accepted answer (the response event is to be set).
bool GatherChunk(TRxState &rx, const std::uint8_t *chunk, std::size_t length);

// An accepted answer: the header fields it carries and where its payload lies.
struct TAnswerFrame {
    std::uint16_t Command = 0;
    std::uint32_t Address = 0;
    const std::uint8_t *Payload = nullptr;
    std::size_t Length = 0;
};

// The answer that GatherChunk accepted into rx.
TAnswerFrame GatheredAnswer(const TRxState &rx);
// How many of rx's gathered bytes the accepted answer takes; the rest came behind it.
std::size_t GatheredAnswerSize(const TRxState &rx);

// A UDP datagram is an answer when it has a whole header and begins 03 FF; nothing is
// checked beyond that. Its payload is what the length field (bytes 8 and 9) announces, cut
// to what the datagram holds. False when the datagram is no answer.
bool AcceptDatagram(const std::uint8_t *datagram, std::size_t length, TAnswerFrame &answer);

} // namespace qx715
