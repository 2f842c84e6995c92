// Fuzzes request building: the layout of every request, and that a serial request, read back
// through the answer assembler after noise and in chunks, is accepted exactly at its last byte.
//
// Input: command (16 bits), address (32 bits), a flags byte (bit 0: serial link, with the
// payload check byte; bits 1-3: number of noise bytes before the frame), the noise bytes, a
// chunk-size byte (chunk length minus 1), then the payload (at most 1020 bytes are used).
#include "FuzzInput.h"
#include "link/protocol/Frame.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace qx715;
using namespace qx715::fuzz;

namespace {

using TBytes = std::vector<std::uint8_t>;

std::uint8_t XorAll(const std::uint8_t *first, const std::uint8_t *last) {
    std::uint8_t x = 0;
    for (; first != last; ++first)
        x ^= *first;
    return x;
}

void CheckLayout(const TBytes &frame, std::size_t length, std::uint16_t command,
                 std::uint32_t address, const TBytes &payload, bool serial) {
    const std::size_t n = payload.size();
    const std::size_t want = n == 0 ? 12 : 12 + n + (serial ? 1 : 0);
    Expect(length == want, "request length",
           std::to_string(length) + " instead of " + std::to_string(want));
    const std::uint8_t *f = frame.data();
    Expect(f[0] == 0x03 && f[1] == 0xFF, "start and marker bytes");
    Expect(f[2] + 256u * f[3] == command, "command field");
    Expect((f[4] | f[5] << 8 | f[6] << 16 | static_cast<std::uint32_t>(f[7]) << 24) == address,
           "address field");
    Expect(f[8] + 256u * f[9] == n, "length field");
    Expect(XorAll(f, f + 10) == f[10] && f[11] == 0, "header check bytes");
    Expect(std::equal(payload.begin(), payload.end(), f + 12), "payload");
    if (serial && n > 0)
        Expect(XorAll(f + 12, f + 13 + n) == 0, "payload check byte");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    TFuzzInput in(data, size);
    const std::uint16_t command = in.Le16();
    const std::uint32_t address = in.Le32();
    const std::uint8_t flags = in.Byte();
    const bool serial = (flags & 1) != 0;
    TBytes noise = in.Take((flags >> 1) & 7);
    // Noise without a start byte is dropped by the hunt; a start byte in it would open a frame.
    for (std::uint8_t &b : noise)
        if (b == FRAME_START)
            b = 0x83;
    const std::size_t chunkLength = in.Byte() + 1u;
    const TBytes payload = in.Take(MAX_REQUEST_PAYLOAD);

    // Exactly the frame buffer's size, so a write past it is caught.
    TBytes frame(FRAME_BUFFER_SIZE);
    const std::size_t length =
        BuildRequest(frame.data(), command, address, payload.data(), payload.size(), serial);
    CheckLayout(frame, length, command, address, payload, serial);

    TBytes line = noise;
    line.insert(line.end(), frame.begin(), frame.begin() + static_cast<long>(length));
    // A request laid out for the serial link is also a well-formed answer. A UDP request with
    // a payload lacks the check byte, so it never completes.
    const bool complete = serial || payload.empty();
    auto rx = std::make_unique<TRxState>();
    for (std::size_t at = 0; at < line.size(); at += chunkLength) {
        const std::size_t n = std::min(chunkLength, line.size() - at);
        const bool last = at + n == line.size();
        const bool accepted = GatherChunk(*rx, line.data() + at, n);
        Expect(accepted == (complete && last), "accepted at the frame's last byte only",
               "chunk at " + std::to_string(at));
    }
    Expect(rx->FRxCount == static_cast<std::int32_t>(length), "FRxCount after the frame");
    Expect(rx->FRxExpected == (complete ? static_cast<std::int32_t>(payload.size()) : 0),
           "FRxExpected after the frame");
    Expect(std::equal(payload.begin(), payload.end(), rx->FRxBuf + 12), "payload gathered");
    return 0;
}
