#pragma once
// UTF-8 helpers for text that comes from outside (requests, packets, program output, paths, environment
// values). Well-formed means RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel {

/// One decoded character: its code point and the number of bytes it takes.
struct CaractereUtf8 {
    char32_t point;
    std::size_t longueur;
};

/// The character that starts at `position` (< texte.size()), or nothing when the bytes there are not
/// a well-formed UTF-8 sequence.
std::optional<CaractereUtf8> lire_caractere_utf8(std::string_view texte, std::size_t position);

/// Appends the UTF-8 form of `point` (a Unicode scalar value: not a surrogate, at most U+10FFFF).
void ajouter_utf8(char32_t point, std::string& sortie);

/// True when `texte` is well-formed UTF-8.
bool est_utf8_valide(std::string_view texte);

/// `texte` with every ill-formed sequence replaced by U+FFFD, one replacement per maximal bad subpart
/// (the WHATWG decoder's rule, so a page, a request and a packet all read the same bytes the same way).
std::string utf8_avec_remplacement(std::string_view texte);

/// `texte` without the Unicode White_Space characters at both ends. Bytes that are not well-formed
/// UTF-8 are never taken for white space.
std::string rogner_espaces_unicode(std::string_view texte);

}  // namespace zorvel
