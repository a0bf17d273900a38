#pragma once
// Writing a file so that readers only ever see the old content or the whole new content, and a crash
// never takes back a write that was reported done.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zorvel {

struct OptionsEcritureAtomique {
    /// Exact permissions of the new file, from its creation on, whatever the umask (0600 for a file
    /// that holds bearer tokens). Nothing: 0666 less the umask, as any new file.
    std::optional<mode_t> mode;
};

/// Writes `octets` to a fresh temporary file beside `chemin`, flushes it to disk, renames it over
/// `chemin` and syncs the folder, so the new name survives a crash. On failure the temporary file is
/// removed, any previous file at `chemin` is left whole, and the error is the errno of the failing
/// step (plateforme::texte_erreur_os gives its text).
std::expected<void, int> ecrire_fichier_atomique(const std::filesystem::path& chemin, std::string_view octets,
                                                 const OptionsEcritureAtomique& options = {});

/// Writes all of `octets` to `fd`, again after an interrupted call: 0, or the errno of the failure.
int ecrire_tout(int fd, std::string_view octets);

/// Makes a new or renamed entry of `dossier` durable: until its folder is synced, a crash may take a
/// file created or renamed there away with everything written in it. Best effort: nothing to report.
void synchroniser_dossier(const std::filesystem::path& dossier);

}  // namespace zorvel
