/*
 * Decodes percent escapes byte by byte, copying anything else unchanged and optionally turning "+"
 * into a space.
 */
#include "texte/pourcent.hpp"

namespace zorvel {

namespace {

int valeur_hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decoder_pourcent(std::string_view texte, bool plus_en_espace) {
    std::string octets;
    octets.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        // Both digits must exist: at i = 0 in "%4" the test 2 < 2 fails, so "%" is copied as is.
        if (c == '%' && i + 2 < texte.size()) {
            const int fort = valeur_hexa(texte[i + 1]), faible = valeur_hexa(texte[i + 2]);
            if (fort >= 0 && faible >= 0) {
                // "%c3" gives 12 × 16 + 3 = 195.
                octets += static_cast<char>(fort * 16 + faible);
                i += 2;
                continue;
            }
        }
        octets += plus_en_espace && c == '+' ? ' ' : c;
    }
    return octets;
}

}  // namespace zorvel
