// SHA-256 and its PBKDF2 from the system's BCrypt: nothing to ship with the program.
#include "station/platform/Sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace qx715 {

namespace {

// Errors and warnings have a negative NTSTATUS; success and informational codes pass. The name
// given in what ends up in the exception's text, so a caller can tell which BCrypt step stopped.
void Check(NTSTATUS status, const char *what) {
    if (status < 0)
        throw std::runtime_error(std::string("SHA-256: ") + what + " failed");
}

} // namespace

struct TSha256::TImpl {
    BCRYPT_ALG_HANDLE Algorithm = nullptr;
    BCRYPT_HASH_HANDLE Hash = nullptr;
};

// The constructor opens the provider and starts the one hash this object carries; Update may then
// feed it in any number of pieces before Final reads the digest.
TSha256::TSha256() : FImpl(std::make_unique<TImpl>()) {
    Check(BCryptOpenAlgorithmProvider(&FImpl->Algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
          "BCryptOpenAlgorithmProvider");
    Check(BCryptCreateHash(FImpl->Algorithm, &FImpl->Hash, nullptr, 0, nullptr, 0, 0),
          "BCryptCreateHash");
}

TSha256::~TSha256() {
    // The hash is destroyed before the provider it was made from.
    if (FImpl->Hash)
        BCryptDestroyHash(FImpl->Hash);
    if (FImpl->Algorithm)
        BCryptCloseAlgorithmProvider(FImpl->Algorithm, 0);
}

void TSha256::Update(const std::uint8_t *bytes, std::size_t length) {
    // BCrypt takes at most a ULONG at a time.
    while (length > 0) {
        // Capping a round at 2^30 bytes keeps the cast to ULONG exact: 3 GiB goes in as three
        // rounds, and a length of 0 makes no call.
        const ULONG n = static_cast<ULONG>(std::min<std::size_t>(length, 1u << 30));
        Check(BCryptHashData(FImpl->Hash, const_cast<PUCHAR>(bytes), n, 0), "BCryptHashData");
        bytes += n;
        length -= n;
    }
}

std::array<std::uint8_t, 32> TSha256::Final() {
    std::array<std::uint8_t, 32> digest{};
    // The hash was created without the reusable flag, so this must be the object's last hashing
    // call.
    Check(BCryptFinishHash(FImpl->Hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
          "BCryptFinishHash");
    return digest;
}

std::array<std::uint8_t, 32> Pbkdf2Sha256(const std::string &secret, const std::string &salt,
                                          unsigned iterations) {
    BCRYPT_ALG_HANDLE hmac = nullptr;
    // PBKDF2 runs on HMAC, so the provider has to be opened with the HMAC flag.
    Check(BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr,
                                      BCRYPT_ALG_HANDLE_HMAC_FLAG),
          "BCryptOpenAlgorithmProvider");
    std::array<std::uint8_t, 32> key{};
    const NTSTATUS status = BCryptDeriveKeyPBKDF2(
        hmac, reinterpret_cast<PUCHAR>(const_cast<char *>(secret.data())),
        static_cast<ULONG>(secret.size()),
        reinterpret_cast<PUCHAR>(const_cast<char *>(salt.data())), static_cast<ULONG>(salt.size()),
        iterations, key.data(), static_cast<ULONG>(key.size()), 0);
    // Closed before the status is checked, because Check may throw and would leave the handle
    // open.
    BCryptCloseAlgorithmProvider(hmac, 0);
    Check(status, "BCryptDeriveKeyPBKDF2");
    return key;
}

} // namespace qx715
