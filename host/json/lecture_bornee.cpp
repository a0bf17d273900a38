#include "json/lecture_bornee.hpp"

#include <algorithm>
#include <string>

namespace zorvel {

using nlohmann::json;

bool imbrication_au_plus(std::string_view texte, std::size_t profondeur_max) {
    std::size_t profondeur = 0;
    bool dans_chaine = false;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        if (dans_chaine) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                dans_chaine = false;
            continue;
        }
        switch (c) {
            case '"':
                dans_chaine = true;
                break;
            case '[':
            case '{':
                if (++profondeur > profondeur_max) return false;
                break;
            case ']':
            case '}':
                if (profondeur > 0) --profondeur;
                break;
            default:
                break;
        }
    }
    return true;
}

std::size_t profondeur_json(const json& valeur) {
    if (!valeur.is_structured()) return 0;
    std::size_t plus_profond = 0;
    for (const auto& element : valeur) plus_profond = std::max(plus_profond, profondeur_json(element));
    return plus_profond + 1;
}

std::expected<json, ErreurJson> lire_json_borne(std::string_view texte, std::size_t profondeur_max) {
    return lire_json_borne_filtre(texte, nullptr, profondeur_max);
}

std::expected<json, ErreurJson> lire_json_borne_filtre(std::string_view texte,
                                                       const json::parser_callback_t& rappel,
                                                       std::size_t profondeur_max) {
    if (!imbrication_au_plus(texte, profondeur_max))
        return std::unexpected(
            ErreurJson{ErreurJson::Nature::trop_profond,
                       "plus de " + std::to_string(profondeur_max) + " niveaux d'imbrication"});
    try {
        return json::parse(texte, rappel);
    } catch (const json::exception& e) {
        // A syntax error, or a number too large for a double ("1e999" is out_of_range, not a
        // parse_error: left uncaught it ended the process). The reader's own description, without
        // the library's "[json.exception.parse_error.101] " tag.
        std::string_view description = e.what();
        if (description.starts_with("[json.exception.")) {
            const auto fin = description.find("] ");
            if (fin != std::string_view::npos) description.remove_prefix(fin + 2);
        }
        return std::unexpected(ErreurJson{ErreurJson::Nature::syntaxe, std::string(description)});
    }
}

}  // namespace zorvel
