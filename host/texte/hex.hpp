#pragma once
// Bytes as lower-case hexadecimal text: digests, tokens and temporary-file suffixes.

#include <cstdint>
#include <span>
#include <string>

namespace zorvel {

/// Two lower-case hexadecimal digits per byte, most significant first.
std::string hex_minuscules(std::span<const std::uint8_t> octets);

}  // namespace zorvel
