#include "files/assainir.hpp"

#include <cstdint>

namespace zorvel {

namespace {

/// Below the 255 bytes every common file system allows, with room for a " (2)" the system may add.
constexpr std::size_t LONGUEUR_NOM_MAX = 200;

bool garde_tel_quel(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '_' || c == '-' || c == '.';
}

/// Length of the UTF-8 character starting at `i`, or 1 for a byte that starts no valid character
/// (each such byte then counts as one character of its own, so nothing is merged or lost).
std::size_t longueur_caractere(std::string_view t, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(t[i]);
    std::size_t n = 0;
    std::uint32_t min = 0;
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0)
        n = 2, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        n = 3, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        n = 4, min = 0x10000;
    else
        return 1;
    if (i + n > t.size()) return 1;
    std::uint32_t cp = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(t[i + k]);
        if ((b & 0xC0) != 0x80) return 1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
    return n;
}

}  // namespace

std::string assainir_nom_fichier(std::string_view texte, std::string_view defaut) {
    std::string nom;
    nom.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size();) {
        const auto c = static_cast<unsigned char>(texte[i]);
        nom.push_back(garde_tel_quel(c) ? static_cast<char>(c) : '_');
        i += longueur_caractere(texte, i);
    }
    std::string_view reste = nom;
    const auto ote = [&reste](char c) {
        while (!reste.empty() && reste.front() == c) reste.remove_prefix(1);
        while (!reste.empty() && reste.back() == c) reste.remove_suffix(1);
    };
    ote(' ');
    ote('.');
    // ".." anywhere could still name a parent folder once joined to a path. Blanks alone (left by a name
    // of blanks and dots such as " . . ") name no file anyone could find again.
    if (reste.find_first_not_of(' ') == std::string_view::npos ||
        reste.find("..") != std::string_view::npos) {
        return std::string(defaut);
    }
    if (reste.size() <= LONGUEUR_NOM_MAX) return std::string(reste);
    // File systems refuse names past 255 bytes: a long reference keeps its start and its extension.
    const auto point = reste.rfind('.');
    const std::string_view extension =
        point != std::string_view::npos && point > 0 && reste.size() - point <= 16 ? reste.substr(point)
                                                                                   : std::string_view{};
    std::string_view tronc = reste.substr(0, LONGUEUR_NOM_MAX - extension.size());
    while (!tronc.empty() && (tronc.back() == ' ' || tronc.back() == '.')) tronc.remove_suffix(1);
    return std::string(tronc) + std::string(extension);
}

}  // namespace zorvel
