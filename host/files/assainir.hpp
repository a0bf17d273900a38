#pragma once
// Turns any text from outside (a document title, a package identifier) into one safe file or
// folder name: ASCII only, no separators, no way to climb out of the folder it is joined to.

#include <string>
#include <string_view>

namespace zorvel {

/// Each Unicode character becomes one ASCII character (letters, digits, space, "_", "-", "." kept;
/// anything else "_"), then spaces, then dots are trimmed from both ends. `defaut` is returned, as it
/// is, when nothing but blanks is left or the result still holds "..". Never fails.
std::string assainir_nom_fichier(std::string_view texte, std::string_view defaut);

}  // namespace zorvel
