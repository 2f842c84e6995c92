// SHA-256 and its PBKDF2 from Nettle.
#include "station/platform/Sha256.h"

#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>

namespace qx715 {

// Wraps Nettle's SHA-256 context in TImpl, so the shared header needs no Nettle types. The
// constructor readies the context, Update feeds it and Final takes the digest out; Pbkdf2Sha256
// uses no such object.
struct TSha256::TImpl {
    sha256_ctx Context;
};

TSha256::TSha256() : FImpl(std::make_unique<TImpl>()) {
    sha256_init(&FImpl->Context);
}

// Defined here because unique_ptr can delete TImpl only where the type is complete.
TSha256::~TSha256() = default;

void TSha256::Update(const std::uint8_t *bytes, std::size_t length) {
    sha256_update(&FImpl->Context, length, bytes);
}

std::array<std::uint8_t, 32> TSha256::Final() {
    std::array<std::uint8_t, 32> digest{};
    sha256_digest(&FImpl->Context, digest.size(), digest.data());
    return digest;
}

std::array<std::uint8_t, 32> Pbkdf2Sha256(const std::string &secret, const std::string &salt,
                                          unsigned iterations) {
    std::array<std::uint8_t, 32> key{};
    // Sizes are passed along with the data, so zero bytes inside the secret or salt count too.
    pbkdf2_hmac_sha256(secret.size(), reinterpret_cast<const std::uint8_t *>(secret.data()),
                       iterations, salt.size(), reinterpret_cast<const std::uint8_t *>(salt.data()),
                       key.size(), key.data());
    return key;
}

} // namespace qx715
