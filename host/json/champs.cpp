/*
 * Reads typed values from nlohmann::json without throwing: a missing key, a non-object or a wrong
 * type gives nullopt, "" or false. ecrire_json writes compact text and replaces invalid UTF-8.
 */
#include "json/champs.hpp"

namespace zorvel {

using nlohmann::json;

std::optional<std::uint64_t> lire_entier(const json& valeur) {
    // is_number_integer is also true for unsigned values, so the signed branch only sees signed
    // storage, where -3 gives nullopt.
    if (valeur.is_number_unsigned()) return valeur.get<std::uint64_t>();
    if (valeur.is_number_integer()) {
        const auto v = valeur.get<std::int64_t>();
        if (v >= 0) return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> lire_entier(const json& objet, std::string_view cle) {
    if (!objet.is_object()) return std::nullopt;
    const auto it = objet.find(cle);
    if (it == objet.end()) return std::nullopt;
    return lire_entier(*it);
}

std::optional<std::string> lire_texte_opt(const json& objet, std::string_view cle) {
    if (!objet.is_object()) return std::nullopt;
    const auto it = objet.find(cle);
    if (it == objet.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string lire_texte(const json& objet, std::string_view cle) {
    return lire_texte_opt(objet, cle).value_or(std::string{});
}

bool est_vrai(const json& objet, std::string_view cle) {
    if (!objet.is_object()) return false;
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_boolean() && it->get<bool>();
}

std::string ecrire_json(const json& valeur) {
    // An indent of -1 gives single-line output, and keys come out sorted because the default
    // object type is std::map.
    return valeur.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zorvel
