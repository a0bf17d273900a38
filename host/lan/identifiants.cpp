#include "lan/identifiants.hpp"

#include <cstdint>

#include "texte/utf8.hpp"

namespace zorvel {

namespace {

/// The small letter of `cp` by the Unicode case tables for the blocks covered; `cp` itself otherwise.
char32_t minuscule(char32_t cp) {
    if (cp >= U'A' && cp <= U'Z') return cp + 32;
    if (cp < 0xC0) return cp;
    if (cp <= 0xDE) return cp == 0xD7 ? cp : cp + 32;  // × is no letter
    // Latin Extended-A: capital and small alternate, the capital on even code points before U+0138
    // and from U+014A to U+0177, on odd ones between; ĸ, ŉ and ſ have no pair.
    if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177))
        return cp % 2 == 0 ? cp + 1 : cp;
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return cp % 2 == 1 ? cp + 1 : cp;
    if (cp == 0x178) return 0xFF;  // Ÿ → ÿ
    // Greek capitals Α…Ω (U+03A2 is unassigned) and the accented ones.
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;
    if (cp == 0x386) return 0x3AC;
    if (cp >= 0x388 && cp <= 0x38A) return cp + 37;
    if (cp == 0x38C) return 0x3CC;
    if (cp == 0x38E || cp == 0x38F) return cp + 63;
    // Cyrillic: Ѐ…Џ and А…Я.
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
    return cp;
}

}  // namespace

std::string minuscules_unicode(std::string_view texte) {
    std::string sortie;
    sortie.reserve(texte.size() + 1);
    for (std::size_t i = 0; i < texte.size();) {
        const auto caractere = lire_caractere_utf8(texte, i);
        if (!caractere) {
            sortie.push_back(texte[i++]);  // not UTF-8: kept byte for byte, never matched by accident
            continue;
        }
        const char32_t cp = caractere->point;
        if (cp == 0x130) {
            ajouter_utf8(U'i', sortie);  // İ: full lower-casing gives i followed by U+0307
            ajouter_utf8(0x307, sortie);
        } else {
            ajouter_utf8(minuscule(cp), sortie);
        }
        i += caractere->longueur;
    }
    return sortie;
}

std::string normaliser_identifiant(std::string_view texte) {
    return minuscules_unicode(rogner_espaces_unicode(texte));
}

}  // namespace zorvel
