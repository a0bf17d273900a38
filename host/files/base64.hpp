#pragma once
// The tolerant Base64 reader of saved files: the front end's encoders wrap lines or drop padding.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel {

/// Decodes standard-alphabet Base64. Spaces, tabs, line feeds, form feeds and carriage returns are
/// skipped anywhere; the first "=" ends the data and only more "=" may follow it; missing padding is
/// accepted. Any other character, before the padding or after it, gives "Caractère base64 invalide".
std::expected<std::vector<std::uint8_t>, std::string> decoder_base64_tolerant(std::string_view texte);

}  // namespace zorvel
