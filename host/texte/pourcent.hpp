#pragma once
// Percent-decoding of URL paths and query values (RFC 3986 section 2.1).

#include <string>
#include <string_view>

namespace zorvel {

/// "%hh" (two hexadecimal digits, either case) gives that byte; a "%" without two digits after it stays
/// as it is. With `plus_en_espace` (form-encoded query values) "+" gives a space. The result is raw
/// bytes, which may not be UTF-8: read them with `utf8_avec_remplacement`.
std::string decoder_pourcent(std::string_view texte, bool plus_en_espace);

}  // namespace zorvel
