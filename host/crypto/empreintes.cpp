/*
 * Computes SHA-256 digests with OpenSSL's one-shot EVP call, and compares secrets in a time that
 * does not depend on where they first differ.
 */
#include "crypto/empreintes.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "texte/hex.hpp"

namespace zorvel {

std::array<std::uint8_t, 32> sha256(std::string_view octets) {
    std::array<std::uint8_t, 32> resume{};
    unsigned int longueur = 0;
    // The array starts zero-filled; SHA-256 writes all 32 bytes.
    EVP_Digest(octets.data(), octets.size(), resume.data(), &longueur, EVP_sha256(), nullptr);
    return resume;
}

std::string sha256_hex(std::string_view octets) { return hex_minuscules(sha256(octets)); }

bool secrets_egaux(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Two empty strings return true without handing their data pointers to CRYPTO_memcmp.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zorvel
