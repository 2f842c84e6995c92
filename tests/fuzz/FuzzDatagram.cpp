// Fuzzes the UDP answer acceptance on its own: any datagram, against the rule written out
// plainly. Input: the datagram.
#include "link/protocol/Frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace qx715;

// Compares AcceptDatagram's verdict and decoded fields with values worked out directly from the
// raw bytes, and aborts on a mismatch so that the fuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    TAnswerFrame answer;
    const bool accepted = AcceptDatagram(data, size, answer);
    // The size test comes first, so shorter input is never indexed.
    const bool wanted = size >= 12 && data[0] == 0x03 && data[1] == 0xFF;
    bool ok = accepted == wanted;
    if (ok && accepted) {
        const std::size_t announced = data[8] | data[9] << 8;
        // The length is capped by what arrived: 20 bytes announcing 256 give 8.
        ok = answer.Command == (data[2] | data[3] << 8) &&
             answer.Address == (static_cast<std::uint32_t>(data[4]) | data[5] << 8 | data[6] << 16 |
                                static_cast<std::uint32_t>(data[7]) << 24) &&
             answer.Payload == data + 12 && answer.Length == std::min(announced, size - 12);
    }
    if (!ok) {
        std::fprintf(stderr, "FUZZ CHECK FAILED: datagram of %zu bytes %s\n", size,
                     accepted ? "accepted wrongly" : "refused wrongly");
        std::abort();
    }
    return 0;
}
