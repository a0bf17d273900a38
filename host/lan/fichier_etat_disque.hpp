#pragma once
// The state file's disk I/O: its private folder, whole writes, journal appends, bounded reads and
// setting a damaged file aside. Each write returns 0 or the errno of its failure, which the owner's
// screen shows; the state file's writer and its read-back are the only callers.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::etat_wifi {

/// errno, or EIO when a failing call left it at 0.
int erreur_courante();

/// The whole state at `chemin` (folder 0700, file 0600, written aside and renamed, file and folder
/// synced), then an empty journal.
int ecrire_etat_entier(const std::filesystem::path& chemin, std::string_view contenu);

/// Appends `lignes` to the journal of `chemin` (created 0600) and syncs it.
int ajouter_au_journal(const std::filesystem::path& chemin, std::string_view lignes);

/// The bytes of the regular file at `chemin`: nothing when it does not exist; the reason, in
/// French, when it is anything else (a FIFO would block the start, and every owner command with it,
/// for ever; a link could point anywhere), larger than TAILLE_MAX_FICHIER_ETAT, or unreadable.
std::expected<std::optional<std::string>, std::string> lire_fichier(const std::filesystem::path& chemin);

/// Renames a damaged file to "<name>.corrompu-<AAAAMMJJ-HHMMSS>" beside it (a number added when that
/// name is taken), so that nothing new is ever written over it; the new name, or the system's reason.
std::expected<std::filesystem::path, std::string> mettre_de_cote(const std::filesystem::path& chemin);

}  // namespace zorvel::etat_wifi
