// Fuzzes the serial answer assembler against a reference that gathers and judges whole byte
// strings instead of counting bytes into a buffer.
//
// Input: byte 0 gives the number of cuts (modulo 32); each cut is a little-endian 16-bit word
// whose bits 0-10 are the chunk's length minus 1 (1 to 2048 bytes, as a port delivers them)
// and whose bit 15 sends a new request before the chunk (which drops what was gathered). The
// rest of the input is the byte stream from the line; what the cuts leave of it arrives in
// chunks of 2048 bytes.
#include "FuzzInput.h"
#include "link/protocol/Frame.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

using namespace qx715;
using namespace qx715::fuzz;

namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr std::size_t MAX_CHUNK = 2048;

std::uint8_t Xor(TBytes::const_iterator first, TBytes::const_iterator last) {
    return std::accumulate(first, last, std::uint8_t{0}, std::bit_xor<std::uint8_t>());
}

// The payload length that an answer's bytes 8 and 9 announce.
std::size_t Announced(const TBytes &answer) {
    return answer[8] + 256u * answer[9];
}

// Enough bytes are there to judge the answer: the header, and behind a payload its check byte.
bool Complete(const TBytes &answer) {
    return answer.size() >= 12 &&
           (Announced(answer) == 0 || answer.size() >= 13 + Announced(answer));
}

// The acceptance rule: the 12 header bytes XOR to 0, and so do the payload and its check byte.
bool Valid(const TBytes &answer) {
    const std::size_t m = Announced(answer);
    if (Xor(answer.begin(), answer.begin() + 12) != 0)
        return false;
    return m == 0 || Xor(answer.begin() + 12, answer.begin() + 13 + static_cast<long>(m)) == 0;
}

// The assembler as its rules read: keep the bytes from a 0x03 on, at most a buffer's worth;
// after each chunk judge what is kept; a refused answer is dropped whole, an accepted one
// with a payload stops the gathering until the next request.
class TRefAssembler {
public:
    TBytes FGathered;
    std::size_t FExpected = 0;

    void NewRequest() {
        FGathered.clear();
        FExpected = 0;
    }

    bool Chunk(const TBytes &chunk) {
        if (FExpected == 0)
            Gather(chunk);
        if (!Complete(FGathered))
            return false;
        if (!Valid(FGathered)) {
            FGathered.clear();
            return false;
        }
        FExpected = Announced(FGathered);
        return true;
    }

private:
    void Gather(const TBytes &chunk) {
        auto at = chunk.begin();
        while (at != chunk.end()) {
            if (FGathered.empty()) {
                at = std::find(at, chunk.end(), FRAME_START);
                if (at == chunk.end())
                    return;
            }
            // A byte that finds the buffer full starts the hunt for a 0x03 again.
            if (FGathered.size() == RX_BUFFER_SIZE) {
                FGathered.clear();
                continue;
            }
            const auto take = std::min<std::ptrdiff_t>(
                static_cast<std::ptrdiff_t>(RX_BUFFER_SIZE - FGathered.size()), chunk.end() - at);
            FGathered.insert(FGathered.end(), at, at + take);
            at += take;
        }
    }
};

struct TCut {
    std::size_t Length;
    bool NewRequest;
};

void Compare(const TRxState &rx, const TRefAssembler &ref, bool got, bool want, std::size_t index) {
    const std::string where = "chunk " + std::to_string(index);
    Expect(got == want, "verdict",
           where + (want ? " should be accepted" : " should not be accepted"));
    Expect(rx.FRxCount == static_cast<std::int32_t>(ref.FGathered.size()), "FRxCount",
           where + ": " + std::to_string(rx.FRxCount) + " instead of " +
               std::to_string(ref.FGathered.size()));
    Expect(std::equal(ref.FGathered.begin(), ref.FGathered.end(), rx.FRxBuf), "gathered bytes",
           where);
    Expect(rx.FRxExpected == static_cast<std::int32_t>(ref.FExpected), "FRxExpected",
           where + ": " + std::to_string(rx.FRxExpected) + " instead of " +
               std::to_string(ref.FExpected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    TFuzzInput in(data, size);
    std::vector<TCut> cuts(in.Byte() % 32);
    for (TCut &cut : cuts) {
        const std::uint16_t word = in.Le16();
        cut = {static_cast<std::size_t>(word & 0x7FF) + 1, (word & 0x8000) != 0};
    }
    const std::size_t rest = (in.Left() + MAX_CHUNK - 1) / MAX_CHUNK;
    cuts.insert(cuts.end(), rest, TCut{MAX_CHUNK, false});

    // The buffer is filled with start bytes, as an earlier answer may have left it: only
    // FRxCount may say what counts.
    auto rx = std::make_unique<TRxState>();
    std::memset(rx->FRxBuf, FRAME_START, sizeof rx->FRxBuf);
    TRefAssembler ref;
    std::size_t index = 0;
    for (const TCut &cut : cuts) {
        if (cut.NewRequest) {
            // What SendFrame does before the next request goes out.
            rx->FRxCount = 0;
            rx->FRxExpected = 0;
            ref.NewRequest();
        }
        const TBytes chunk = in.Take(cut.Length);
        if (chunk.empty())
            continue;
        const bool got = GatherChunk(*rx, chunk.data(), chunk.size());
        const bool want = ref.Chunk(chunk);
        Compare(*rx, ref, got, want, index++);
    }
    return 0;
}
