#include "files/base64.hpp"

#include <array>

namespace zorvel {
namespace {

constexpr std::int8_t kHorsAlphabet = -1;

constexpr std::array<std::int8_t, 256> table_alphabet() {
    std::array<std::int8_t, 256> t{};
    t.fill(kHorsAlphabet);
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = static_cast<std::int8_t>(i);
        t['a' + i] = static_cast<std::int8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::int8_t>(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    return t;
}

constexpr auto kAlphabet = table_alphabet();

// The vertical tab (11) is deliberately not skipped: it is refused like any other stray byte.
constexpr bool est_blanc(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decoder_base64_tolerant(std::string_view texte) {
    std::string propre;
    propre.reserve(texte.size());
    for (const char c : texte) {
        if (!est_blanc(static_cast<unsigned char>(c))) propre.push_back(c);
    }

    std::vector<std::uint8_t> octets;
    octets.reserve(propre.size() / 4 * 3 + 3);
    std::uint32_t accumulateur = 0;
    int bits = 0;
    for (std::size_t i = 0; i < propre.size(); ++i) {
        const char c = propre[i];
        if (c == '=') {
            // Only more padding may follow: data after it (two encodings joined, a tail of garbage) would
            // otherwise be cut off silently and the save reported as a success.
            if (propre.find_first_not_of('=', i) != std::string::npos) {
                return std::unexpected(std::string("Caractère base64 invalide"));
            }
            break;
        }
        const std::int8_t valeur = kAlphabet[static_cast<unsigned char>(c)];
        if (valeur == kHorsAlphabet) return std::unexpected(std::string("Caractère base64 invalide"));
        accumulateur = (accumulateur << 6) | static_cast<std::uint32_t>(valeur);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            octets.push_back(static_cast<std::uint8_t>(accumulateur >> bits));
            accumulateur &= (1u << bits) - 1;  // leftover low bits of a final group are dropped
        }
    }
    return octets;
}

}  // namespace zorvel
