#pragma once
// The state file's content: the whole state as JSON text, the journal's lines replayed onto the
// file's object, and both read back from the disk with the reason for each one that is damaged.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lan/etat.hpp"

namespace zorvel::etat_wifi {

/// The whole state as compact JSON with sorted keys, written piece by piece from the state, which the
/// lock is holding meanwhile: copying the pending log and the sessions into a value first would
/// double that time. The small lists the host changes itself come from champs_de_l_hote.
std::string contenu_complet(const EtatHoteWifi& etat);

/// "Fichier d'état du partage Wi-Fi illisible (<chemin>) : <raison>."
std::string texte_fichier_illisible(const std::filesystem::path& chemin, std::string_view raison);

/// The state file and its journal read together, and each of the two that could not be read.
struct LectureDisque {
    std::optional<nlohmann::json> contenu;
    std::vector<std::pair<std::filesystem::path, std::string>>
        abimes;  ///< the file, and the reason in French
};

/// The file's object with its journal's lines replayed onto it, in order; each of the two that
/// cannot be read is listed with its reason instead.
LectureDisque lire_disque(const std::filesystem::path& chemin);

}  // namespace zorvel::etat_wifi
