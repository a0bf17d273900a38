#pragma once
// How the LAN host compares what a device sends with what the owner stored: log-in names without
// regard to case, secrets in constant time.

#include <string>
#include <string_view>

namespace zorvel {

/// UTF-8 text with each capital letter replaced by its small letter: ASCII, Latin-1 Supplement,
/// Latin Extended-A (İ becomes "i" + combining dot above, as full lower-casing gives), basic Greek
/// and Cyrillic capitals. Other characters, and bytes that are not valid UTF-8, stay as they are.
std::string minuscules_unicode(std::string_view texte);

/// A log-in name as typed, made comparable: Unicode white space trimmed at both ends, lower-cased.
std::string normaliser_identifiant(std::string_view texte);

/// Hashes, tokens, secrets and codes: lengths first, then every byte with CRYPTO_memcmp, so the
/// time taken does not tell an attacker how many leading characters of a guess were right.
bool secrets_egaux(std::string_view a, std::string_view b);

}  // namespace zorvel
