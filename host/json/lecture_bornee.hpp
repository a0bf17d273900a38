#pragma once
// Reading JSON from outside the process (a LAN peer's body, a discovery datagram, the state file read
// back, the page's bridge arguments) with its nesting bounded before any tree is built.
//
// The JSON library's parser is iterative, but copying, comparing or dumping a tree recurses once per
// level: a 4 MB body of nested brackets, copied once, overflows any thread's stack and ends the
// process. Every tree read through here is at most PROFONDEUR_JSON_MAX levels deep, so nothing done
// with it later can recurse deeper than that.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel {

/// Levels of arrays and objects allowed, the outermost one included: `[[1]]` is 2 levels deep.
inline constexpr std::size_t PROFONDEUR_JSON_MAX = 64;

struct ErreurJson {
    enum class Nature {
        syntaxe,      ///< not JSON at all (an empty text included)
        trop_profond  ///< JSON nested deeper than allowed
    };
    Nature nature;
    /// The fault, for a message: the reader's own description of a syntax error (position and
    /// what it expected), or "plus de 64 niveaux d'imbrication".
    std::string description;
};

/// Parses `texte` as one JSON value whose arrays and objects nest at most `profondeur_max` levels.
/// A deeper text is refused after one pass over its bytes, before any value is allocated.
std::expected<nlohmann::json, ErreurJson> lire_json_borne(std::string_view texte,
                                                          std::size_t profondeur_max = PROFONDEUR_JSON_MAX);

/// As lire_json_borne, with the JSON library's parse callback, which sees each value as it is read
/// (and may take it out of the tree being built).
std::expected<nlohmann::json, ErreurJson> lire_json_borne_filtre(
    std::string_view texte, const nlohmann::json::parser_callback_t& rappel,
    std::size_t profondeur_max = PROFONDEUR_JSON_MAX);

/// What the bytes between a JSON string's quotes stand for, read under the JSON library's own rules
/// (escapes, surrogate pairs, well-formed UTF-8, no control character); nothing when they break one.
/// lire_json_borne reads long strings with it.
std::optional<std::string> lire_chaine_json(std::string_view brut);

/// True when no array or object of `texte` is nested deeper than `profondeur_max` levels. Exact for
/// valid JSON (brackets inside strings do not count); any answer is harmless for text that is not
/// JSON, which the parser refuses anyway.
bool imbrication_au_plus(std::string_view texte, std::size_t profondeur_max);

/// Levels of arrays and objects of a value read through here (0 for a scalar). Recursive, which
/// the bound makes safe.
std::size_t profondeur_json(const nlohmann::json& valeur);

}  // namespace zorvel
