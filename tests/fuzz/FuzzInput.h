// Reading a fuzzer input as fields, and stopping with a readable message when a check fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qx715::fuzz {

// Reads fields from the front of the input; past its end every field reads as 0, so any
// input is a valid one.
class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}

    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    std::uint16_t Le16() {
        const std::uint16_t lo = Byte();
        return static_cast<std::uint16_t>(lo | (Byte() << 8));
    }
    std::uint32_t Le32() {
        const std::uint32_t lo = Le16();
        return lo | (static_cast<std::uint32_t>(Le16()) << 16);
    }
    // Up to count bytes; fewer when the input ends first. A heap copy of exactly that size, so
    // AddressSanitizer sees any read past it.
    std::vector<std::uint8_t> Take(std::size_t count) {
        const std::size_t n = count < Left() ? count : Left();
        std::vector<std::uint8_t> bytes(FData + FPos, FData + FPos + n);
        FPos += n;
        return bytes;
    }
    std::size_t Left() const { return FSize - FPos; }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// A disagreement between the code and the reference: the fuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s %s\n", what, detail.c_str());
    std::abort();
}

inline void Expect(bool ok, const char *what, const std::string &detail = {}) {
    if (!ok)
        Fail(what, detail);
}

} // namespace qx715::fuzz
