#pragma once
// Reading the keys of stored JSON (the LAN host's records, its state file, request bodies) and writing
// it back. Records are never rejected for their shape: a key of the wrong type reads as missing.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel {

/// A JSON non-negative integer; a negative number, a fraction or another type is missing.
std::optional<std::uint64_t> lire_entier(const nlohmann::json& valeur);
/// `objet[cle]` as a non-negative integer, missing when `objet` is not an object or lacks it.
std::optional<std::uint64_t> lire_entier(const nlohmann::json& objet, std::string_view cle);
/// `objet[cle]` when it is a text, else nothing.
std::optional<std::string> lire_texte_opt(const nlohmann::json& objet, std::string_view cle);
/// `objet[cle]` when it is a text, else "".
std::string lire_texte(const nlohmann::json& objet, std::string_view cle);
/// True only when `objet[cle]` is the boolean true.
bool est_vrai(const nlohmann::json& objet, std::string_view cle);

/// Compact JSON with sorted keys; invalid UTF-8 is replaced rather than thrown on.
std::string ecrire_json(const nlohmann::json& valeur);

}  // namespace zorvel
