/*
 * Decodes, checks, repairs, trims and encodes UTF-8 text. A private decoder reads one character at
 * a position. On failure it reports how many bytes form the bad subpart. The validity check, the
 * replacing copy and the trimmer all walk the text by calling it, moving on by the decoded length
 * or by that bad length. Encoding goes the other way and does not use the decoder.
 */
#include "texte/utf8.hpp"

#include <cstdint>

namespace zorvel {
namespace {

/// Decodes the code point at `pos`, or nothing when the bytes there are not well-formed UTF-8.
/// On failure `longueur` of the bad subpart is returned through `mauvais` (at least 1).
std::optional<CaractereUtf8> decoder(std::string_view t, std::size_t pos, std::size_t& mauvais) {
    // Reads byte i of the sequence as unsigned so that comparisons with 0x80 and above work; the
    // caller must keep pos below t.size().
    const auto o = [&](std::size_t i) { return static_cast<std::uint8_t>(t[pos + i]); };
    const std::uint8_t b0 = o(0);
    // Starting at 1 makes every early failure, a bad lead byte included, skip exactly one byte.
    mauvais = 1;
    if (b0 < 0x80) return CaractereUtf8{b0, 1};
    std::size_t n = 0;
    char32_t point = 0;
    std::uint8_t bas = 0x80, haut = 0xBF;  // allowed range of the second byte
    // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF fall through to the last branch, so they never start
    // a character.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        point = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        point = b0 & 0x0F;
        if (b0 == 0xE0) bas = 0xA0;   // overlong
        if (b0 == 0xED) haut = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        point = b0 & 0x07;
        if (b0 == 0xF0) bas = 0x90;   // overlong
        if (b0 == 0xF4) haut = 0x8F;  // above U+10FFFF
    } else {
        return std::nullopt;
    }
    // Each accepted continuation byte adds six bits. For C3 A9, point starts at 0x03, then (0x03
    // << 6) | 0x29 gives U+00E9. mauvais grows with each accepted byte, so E2 82 cut off at the
    // end fails with mauvais 2 and is replaced once.
    for (std::size_t i = 1; i < n; ++i) {
        if (pos + i >= t.size()) return std::nullopt;
        const std::uint8_t b = o(i);
        const std::uint8_t min = i == 1 ? bas : 0x80;
        const std::uint8_t max = i == 1 ? haut : 0xBF;
        if (b < min || b > max) return std::nullopt;
        point = (point << 6) | (b & 0x3F);
        mauvais = i + 1;
    }
    return CaractereUtf8{point, n};
}

bool est_espace_unicode(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::optional<CaractereUtf8> lire_caractere_utf8(std::string_view texte, std::size_t position) {
    std::size_t mauvais = 0;
    return decoder(texte, position, mauvais);
}

void ajouter_utf8(char32_t point, std::string& sortie) {
    if (point < 0x80) {
        sortie.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        sortie.push_back(static_cast<char>(0xC0 | (point >> 6)));
        sortie.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        sortie.push_back(static_cast<char>(0xE0 | (point >> 12)));
        sortie.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        sortie.push_back(static_cast<char>(0xF0 | (point >> 18)));
        sortie.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

bool est_utf8_valide(std::string_view texte) {
    std::size_t pos = 0, mauvais = 0;
    while (pos < texte.size()) {
        const auto c = decoder(texte, pos, mauvais);
        if (!c) return false;
        pos += c->longueur;
    }
    return true;
}

std::string utf8_avec_remplacement(std::string_view texte) {
    std::string sortie;
    sortie.reserve(texte.size());
    std::size_t pos = 0, mauvais = 0;
    while (pos < texte.size()) {
        // A failure replaces mauvais bytes with one U+FFFD. For E0 80, 0x80 is below the 0xA0
        // floor, so mauvais stays 1, and the lone 0x80 then gets its own replacement: two in all.
        if (const auto c = decoder(texte, pos, mauvais)) {
            sortie.append(texte.substr(pos, c->longueur));
            pos += c->longueur;
        } else {
            sortie.append("\xEF\xBF\xBD");
            pos += mauvais;
        }
    }
    return sortie;
}

std::string rogner_espaces_unicode(std::string_view texte) {
    std::size_t debut = 0, mauvais = 0;
    while (debut < texte.size()) {
        const auto c = decoder(texte, debut, mauvais);
        if (!c || !est_espace_unicode(c->point)) break;
        debut += c->longueur;
    }
    std::size_t fin = texte.size();
    while (fin > debut) {
        // Step back to the first byte of the last character (continuation bytes are 10xxxxxx).
        std::size_t p = fin - 1;
        while (p > debut && (static_cast<std::uint8_t>(texte[p]) & 0xC0) == 0x80) --p;
        // Decoding from p must end exactly at fin. For "a\x80" the walk back reaches 'a', whose
        // single byte ends before fin, so the stray byte stays and trimming stops.
        const auto c = decoder(texte, p, mauvais);
        if (!c || p + c->longueur != fin || !est_espace_unicode(c->point)) break;
        fin = p;
    }
    return std::string(texte.substr(debut, fin - debut));
}

}  // namespace zorvel
