#pragma once
// UTF-8 helpers for text that comes from outside (program output, paths, environment values).

#include <string>
#include <string_view>

namespace zorvel {

/// True when `texte` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool est_utf8_valide(std::string_view texte);

/// `texte` with every ill-formed sequence replaced by U+FFFD, one replacement per maximal bad subpart.
std::string utf8_avec_remplacement(std::string_view texte);

/// `texte` (well-formed UTF-8) without the Unicode White_Space characters at both ends.
std::string_view rogner_espaces_unicode(std::string_view texte);

}  // namespace zorvel
