// SHA-256 against the standard's examples and lengths around the padding's edges.
#include "station/platform/Sha256.h"
#include "station/text/HexText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx715::cli {
namespace {

// Checks the hash in three ways: whole messages against known digests, one message fed in many
// different pieces against its own one-call digest, and the password stretching built on it
// against published keys. This helper hashes a text in one call and gives lowercase hex, the form
// the digest table uses.
std::string HexOf(const std::string &text) {
    return Sha256Hex(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

TEST(Sha256, GivesTheStandardsDigests) {
    // Lengths 119 and 120 repeat the 55 and 56 edge one block later, as 119 = 64 + 55.
    const struct {
        std::string Message;
        const char *Digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // The last block's room for the length: 55 bytes fit with it, 56 need one more block.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexOf(c.Message), c.Digest) << c.Message.size() << " bytes";
}

TEST(Sha256, GivesTheSameDigestWhateverThePiecesTheBytesComeIn) {
    std::vector<std::uint8_t> bytes(200);
    // The cast wraps at 256, but 7 is odd, so all 200 bytes differ and a swapped or repeated byte
    // changes the input.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    TSha256 once;
    once.Update(bytes.data(), bytes.size());
    const std::array<std::uint8_t, 32> whole = once.Final();
    // Both ends are included: 0 and 200 make the first or the last Update an empty one.
    for (std::size_t first = 0; first <= bytes.size(); ++first)
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}}) {
            TSha256 hash;
            hash.Update(bytes.data(), first);
            std::size_t at = first;
            // Stops before a piece would run past the end. With a first piece of 10 and then 63s,
            // updates start at 10, 73 and 136, and 1 byte is left at 199 for the Update after the
            // loop.
            for (; at + piece <= bytes.size(); at += piece)
                hash.Update(bytes.data() + at, piece);
            hash.Update(bytes.data() + at, bytes.size() - at);
            ASSERT_EQ(hash.Final(), whole) << "first piece " << first << ", then " << piece;
        }
}

// The published PBKDF2-HMAC-SHA-256 vectors (RFC 7914 section 11 and the RFC 6070 inputs).
TEST(Sha256, StretchesAPasswordAsPbkdf2) {
    // One and two iterations tell a wrong first round from a wrong chaining of rounds; 4096 shows
    // that the chaining holds over a long run.
    const struct {
        const char *Secret;
        const char *Salt;
        unsigned Iterations;
        const char *Key;
    } cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
    };
    for (const auto &c : cases) {
        const auto key = Pbkdf2Sha256(c.Secret, c.Salt, c.Iterations);
        EXPECT_EQ(HexText(key.data(), key.size(), THexCase::hcLower), c.Key)
            << c.Secret << " " << c.Iterations;
    }
}

} // namespace
} // namespace qx715::cli
