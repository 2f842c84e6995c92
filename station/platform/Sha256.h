// SHA-256, for the station log's identity of the file a job sent (the image's word sum is 0 for
// every valid image, so it tells images apart not at all), and the PBKDF2 built on it for the
// station window's unlocking password. From the system's library: Nettle on
// Linux, BCrypt on Windows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qx715 {

class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256 &) = delete;
    TSha256 &operator=(const TSha256 &) = delete;
    void Update(const std::uint8_t *bytes, std::size_t length);
    // The digest of everything given; the object is spent afterwards.
    std::array<std::uint8_t, 32> Final();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The digest of bytes as 64 lower-case hex digits.
std::string Sha256Hex(const std::uint8_t *bytes, std::size_t length);

// PBKDF2 with HMAC-SHA-256 (RFC 8018): a 32-byte key stretched from a secret and a salt, for a
// password kept as a salted hash.
std::array<std::uint8_t, 32> Pbkdf2Sha256(const std::string &secret, const std::string &salt,
                                          unsigned iterations);

} // namespace qx715
