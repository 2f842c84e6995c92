// FData's buffer and its loading from a file.
#include "link/protocol/MemoryStream.h"

#include "link/protocol/CommExceptions.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qx715 {

std::size_t TMemoryStream::Read(std::uint8_t *buffer, std::size_t count) {
    if (FPosition < 0 || FPosition >= Size())
        return 0;
    const std::size_t n =
        std::min<std::size_t>(count, static_cast<std::size_t>(Size() - FPosition));
    std::memcpy(buffer, FBytes.data() + FPosition, n);
    FPosition += static_cast<std::int64_t>(n);
    return n;
}

void TMemoryStream::Assign(TSharedBytes bytes) {
    FBytes = std::move(bytes);
    FPosition = 0;
}

void TMemoryStream::Clear() {
    FBytes = TSharedBytes();
    FPosition = 0;
}

namespace {

std::string OpenErrorPrefix(const std::string &path) {
    return "Cannot open file \"" + path + "\". ";
}

// The size of a file that may be loaded whole.
std::uintmax_t LoadableSize(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    const auto status = fs::status(p, ec);
    if (ec)
        throw EFileError(OpenErrorPrefix(path) + ec.message(), {TCauseKind::ckFile, ec, path});
    // Only a regular file has a size to trust; a device or folder could never be read whole.
    if (!fs::is_regular_file(status))
        throw EFileError(OpenErrorPrefix(path) + "It is not a regular file.",
                         {TCauseKind::ckFile, {}, path});
    const auto size = fs::file_size(p, ec);
    if (ec)
        throw EFileError(OpenErrorPrefix(path) + ec.message(), {TCauseKind::ckFile, ec, path});
    if (size > 0xFFFFFFFFull)
        throw EFileError(
            OpenErrorPrefix(path) + "It is larger than 4 GiB.",
            {TCauseKind::ckFile, std::make_error_code(std::errc::file_too_large), path});
    return size;
}

} // namespace

void TMemoryStream::CheckLoadable(const std::string &path) {
    (void)LoadableSize(path);
}

void TMemoryStream::LoadFromFile(const std::string &path) {
    const std::string prefix = OpenErrorPrefix(path);
    const auto size = LoadableSize(path);
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        throw EFileError(
            prefix + std::strerror(errno),
            {TCauseKind::ckFile, std::error_code(errno, std::generic_category()), path});
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
        throw EFileError(prefix + "The file changed while it was read.",
                         {TCauseKind::ckFile, {}, path});
    // A file that grew while it was read is not the file whose size we took.
    if (in.peek() != std::ifstream::traits_type::eof())
        throw EFileError(prefix + "The file changed while it was read.",
                         {TCauseKind::ckFile, {}, path});
    Assign(std::move(bytes));
}

} // namespace qx715
