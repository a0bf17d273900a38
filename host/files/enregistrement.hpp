#pragma once
// Saving a file the front end produced (PDF, CSV, backup, sync package) into the user's Documents.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zorvel {

/// The folder saved files go under: Documents in the user's folder, else the local data folder, else
/// the temporary folder. A folder whose name is not valid UTF-8 is passed over.
std::filesystem::path dossier_base_enregistrement();

/// Decodes `contenu_base64`, writes it as `nom_fichier` in the folder `dossier_app` under the base
/// folder (both names sanitised), optionally opens it with its associated program, and returns the
/// full path. Invalid Base64 is refused before anything touches the disk.
std::expected<std::optional<std::string>, std::string> enregistrer_fichier_local(
    const std::string& dossier_app, const std::string& nom_fichier, const std::string& contenu_base64,
    bool ouvrir_apres);

}  // namespace zorvel
