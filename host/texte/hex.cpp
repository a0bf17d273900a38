/*
 * Turns bytes into lower-case hexadecimal, high nibble then low: 0x7e gives "7e", and the text is
 * twice the byte count.
 */
#include "texte/hex.hpp"

namespace zorvel {

std::string hex_minuscules(std::span<const std::uint8_t> octets) {
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(octets.size() * 2);
    for (const auto o : octets) {
        hex.push_back(chiffres[o >> 4]);
        hex.push_back(chiffres[o & 0x0F]);
    }
    return hex;
}

}  // namespace zorvel
