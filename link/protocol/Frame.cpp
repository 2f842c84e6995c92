// Request framing and answer acceptance.
#include "link/protocol/Frame.h"

#include <algorithm>
#include <cstring>

namespace qx715 {

namespace {

// The XOR of a word's eight bytes.
std::uint8_t FoldXor(std::uint64_t word) {
    // Each step XORs the upper half of what is left into the lower half, so after shifts of 32, 16
    // and 8 the low byte holds the XOR of all eight bytes, whatever the host's byte order.
    word ^= word >> 32;
    word ^= word >> 16;
    word ^= word >> 8;
    return static_cast<std::uint8_t>(word);
}

} // namespace

std::uint8_t XorBytes(const std::uint8_t *bytes, std::size_t count) {
    // A word at a time: a block's payload is 32 words rather than 256 bytes.
    std::uint64_t words = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        // memcpy reads the word from any alignment; a payload starts wherever the caller's pointer
        // lies.
        std::memcpy(&word, bytes + i, 8);
        words ^= word;
    }
    std::uint8_t x = FoldXor(words);
    // The 0 to 7 bytes that fill no whole word are folded in one by one.
    for (; i < count; ++i)
        x ^= bytes[i];
    return x;
}

std::uint16_t GetLe16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t GetLe32(const std::uint8_t *p) {
    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutLe16(std::uint8_t *p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void BuildHeader(std::uint8_t *frame, std::uint16_t command, std::uint32_t address,
                 std::uint16_t length) {
    frame[0] = FRAME_START;
    frame[1] = FRAME_MARKER;
    PutLe16(frame + 2, command);
    PutLe32(frame + 4, address);
    PutLe16(frame + 8, length);
    // Byte 10 is the XOR of the ten bytes before it. With byte 11 zero, the XOR over all 12 header
    // bytes is 0, which is what GatherChunk tests in an answer.
    frame[10] = XorBytes(frame, 10);
    frame[11] = 0x00;
}

std::size_t BuildRequest(std::uint8_t *frame, std::uint16_t command, std::uint32_t address,
                         const std::uint8_t *payload, std::size_t length, bool withCheck) {
    BuildHeader(frame, command, address, static_cast<std::uint16_t>(length));
    // An empty payload gets no check byte, even when withCheck is set, so the request is the bare
    // 12-byte header.
    if (length == 0)
        return FRAME_HEADER_SIZE;
    std::uint8_t *to = frame + FRAME_HEADER_SIZE;
    if (!withCheck) {
        std::memcpy(to, payload, length);
        return FRAME_HEADER_SIZE + length;
    }
    // The copy and the check in one pass over the payload, a word at a time.
    std::uint64_t words = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, payload + i, 8);
        std::memcpy(to + i, &word, 8);
        words ^= word;
    }
    std::uint8_t check = FoldXor(words);
    for (; i < length; ++i) {
        to[i] = payload[i];
        check ^= payload[i];
    }
    // The check byte brings the XOR of payload and check to 0. Payload 01 02 gets check 03, and
    // the request is 12 + 2 + 1 = 15 bytes long.
    to[length] = check;
    return FRAME_HEADER_SIZE + length + 1;
}

bool GatherChunk(TRxState &rx, const std::uint8_t *chunk, std::size_t length) {
    // While an accepted answer with a payload is held, new bytes are dropped so they cannot
    // disturb it; the tests below then pass again on the same bytes. Gathering resumes once
    // FRxExpected is back at 0.
    if (rx.FRxExpected == 0) {
        for (std::size_t i = 0; i < length; ++i) {
            // A full buffer is thrown away before the next byte is stored, which keeps the index
            // within 0 to 4095. That byte is then judged as a possible start byte.
            if (rx.FRxCount > static_cast<std::int32_t>(RX_BUFFER_SIZE) - 1)
                rx.FRxCount = 0;
            if (rx.FRxCount != 0) {
                // Once a start byte is held, every byte is taken as it comes, including further 03
                // values, since these may be data.
                rx.FRxBuf[rx.FRxCount++] = chunk[i];
            } else if (chunk[i] == FRAME_START) {
                rx.FRxBuf[0] = chunk[i];
                rx.FRxCount = 1;
            }
        }
    }
    if (rx.FRxCount < static_cast<std::int32_t>(FRAME_HEADER_SIZE))
        return false;
    const std::int32_t m = GetLe16(rx.FRxBuf + 8);
    const bool headerOk = XorBytes(rx.FRxBuf, FRAME_HEADER_SIZE) == 0;
    if (m == 0) {
        if (!headerOk) {
            rx.FRxCount = 0;
            return false;
        }
        rx.FRxExpected = 0;
        return true;
    }
    // A payload is followed by its check byte, so the count must exceed header plus payload: with
    // m = 4, 16 bytes still wait and 17 are enough.
    if (rx.FRxCount <= static_cast<std::int32_t>(FRAME_HEADER_SIZE) + m)
        return false;
    if (!headerOk ||
        XorBytes(rx.FRxBuf + FRAME_HEADER_SIZE, static_cast<std::size_t>(m) + 1) != 0) {
        // A failed check discards everything gathered, and the search for a start byte begins anew
        // with the next chunk.
        rx.FRxCount = 0;
        return false;
    }
    rx.FRxExpected = m;
    return true;
}

TAnswerFrame GatheredAnswer(const TRxState &rx) {
    TAnswerFrame answer;
    answer.Command = GetLe16(rx.FRxBuf + 2);
    answer.Address = GetLe32(rx.FRxBuf + 4);
    // The payload is not copied: it points into rx and holds only until rx is gathered into again
    // or reset.
    answer.Payload = rx.FRxBuf + FRAME_HEADER_SIZE;
    answer.Length = static_cast<std::size_t>(rx.FRxExpected);
    return answer;
}

std::size_t GatheredAnswerSize(const TRxState &rx) {
    // The length comes from the header itself; 4 payload bytes give 17, and an empty answer gives
    // 12 because it has no check byte.
    const std::size_t m = GetLe16(rx.FRxBuf + 8);
    return FRAME_HEADER_SIZE + (m > 0 ? m + 1 : 0);
}

bool AcceptDatagram(const std::uint8_t *datagram, std::size_t length, TAnswerFrame &answer) {
    if (length < FRAME_HEADER_SIZE || datagram[0] != FRAME_START || datagram[1] != FRAME_MARKER)
        return false;
    answer.Command = GetLe16(datagram + 2);
    answer.Address = GetLe32(datagram + 4);
    answer.Payload = datagram + FRAME_HEADER_SIZE;
    // If the header announces 10 bytes but the datagram is 16 long, the length becomes 4, so a
    // reader never runs past the datagram.
    answer.Length = std::min<std::size_t>(GetLe16(datagram + 8), length - FRAME_HEADER_SIZE);
    return true;
}

} // namespace qx715
