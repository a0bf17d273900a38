#pragma once
// SHA-256 digests and the one comparison of secrets, through OpenSSL's libcrypto.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvel {

/// SHA-256 of `octets`.
std::array<std::uint8_t, 32> sha256(std::string_view octets);

/// SHA-256 of `octets` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view octets);

/// Hashes, tokens, secrets and codes: lengths first (the lengths of our secrets are public), then
/// every byte with CRYPTO_memcmp, so the time taken does not tell an attacker how many leading
/// characters of a guess were right.
bool secrets_egaux(std::string_view a, std::string_view b);

}  // namespace zorvel
