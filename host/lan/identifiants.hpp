#pragma once
// How the LAN host compares the log-in names a device sends with those the owner stored: without
// regard to case (secrets are compared by crypto/empreintes.hpp, in constant time).

#include <string>
#include <string_view>

namespace zorvel {

/// UTF-8 text with each capital letter replaced by its small letter: ASCII, Latin-1 Supplement,
/// Latin Extended-A (İ becomes "i" + combining dot above, as full lower-casing gives), basic Greek
/// and Cyrillic capitals. Other characters, and bytes that are not valid UTF-8, stay as they are.
std::string minuscules_unicode(std::string_view texte);

/// A log-in name as typed, made comparable: Unicode white space trimmed at both ends, lower-cased.
std::string normaliser_identifiant(std::string_view texte);

}  // namespace zorvel
