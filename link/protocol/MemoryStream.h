// A byte buffer with a read position: the engine's FData. The bytes may be shared with other
// streams (SharedBytes.h); the stream only reads them.
#pragma once

#include "link/protocol/SharedBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx715 {

class TMemoryStream {
public:
    std::int64_t Size() const { return static_cast<std::int64_t>(FBytes.size()); }
    std::int64_t Position() const { return FPosition; }
    void SetPosition(std::int64_t position) { FPosition = position; }
    // Reads up to count bytes from the position on; returns the count read.
    std::size_t Read(std::uint8_t *buffer, std::size_t count);
    void Assign(TSharedBytes bytes);
    void Clear();
    const std::vector<std::uint8_t> &Bytes() const { return FBytes.Bytes(); }
    // Replaces the content with the whole file. Throws EFileError when it is not a regular
    // file, is larger than 4 GiB - 1, or cannot be read whole.
    void LoadFromFile(const std::string &path);
    // Throws the EFileError that LoadFromFile would for a file of the wrong kind or size.
    static void CheckLoadable(const std::string &path);

private:
    TSharedBytes FBytes;
    std::int64_t FPosition = 0;
};

} // namespace qx715
