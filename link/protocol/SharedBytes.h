// An immutable byte buffer whose copies share it: an image handed to the jobs of many ports is
// held once, however many engines send it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qx715 {

class TSharedBytes {
public:
    TSharedBytes() = default;
    // Takes the bytes over; implicit, so a vector may be given wherever the buffer is wanted.
    TSharedBytes(std::vector<std::uint8_t> bytes) // NOLINT(google-explicit-constructor)
        : FBytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

    const std::vector<std::uint8_t> &Bytes() const { return FBytes ? *FBytes : Empty(); }
    std::size_t size() const { return Bytes().size(); }
    bool empty() const { return Bytes().empty(); }
    const std::uint8_t *data() const { return Bytes().data(); }
    void assign(std::size_t count, std::uint8_t value) {
        *this = TSharedBytes(std::vector<std::uint8_t>(count, value));
    }

private:
    static const std::vector<std::uint8_t> &Empty() {
        static const std::vector<std::uint8_t> empty;
        return empty;
    }
    std::shared_ptr<const std::vector<std::uint8_t>> FBytes;
};

} // namespace qx715
