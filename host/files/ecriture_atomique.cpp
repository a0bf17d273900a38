/*
 * Writes files atomically on POSIX: the data goes to a uniquely named hidden file in the same
 * folder, is flushed with fsync, and is renamed over the target; the folder is then synced.
 * ecrire_tout and synchroniser_dossier are the building blocks and can also be used on their own.
 */
#include "files/ecriture_atomique.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/plateforme.hpp"
#include "texte/hex.hpp"

namespace zorvel {
namespace {

std::string suffixe_aleatoire() {
    std::array<std::uint8_t, 6> octets{};
    // Six random bytes give twelve hex digits, making a name clash unlikely; O_EXCL turns any
    // clash into an error.
    plateforme::octets_aleatoires(octets);
    return hex_minuscules(octets);
}

// Falls back to EIO so a failure is never reported as 0, which callers read as success.
int erreur_courante() { return errno != 0 ? errno : EIO; }

}  // namespace

int ecrire_tout(int fd, std::string_view octets) {
    while (!octets.empty()) {
        const ssize_t n = ::write(fd, octets.data(), octets.size());
        if (n < 0) {
            // The write is retried when a signal interrupts it, and a short write resumes from
            // where it stopped.
            if (errno == EINTR) continue;
            return erreur_courante();
        }
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void synchroniser_dossier(const std::filesystem::path& dossier) {
    // An empty parent path means the current folder.
    const int fd = ::open(dossier.empty() ? "." : dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::expected<void, int> ecrire_fichier_atomique(const std::filesystem::path& chemin, std::string_view octets,
                                                 const OptionsEcritureAtomique& options) {
    // A hidden name in the same folder, so the final rename never crosses file systems.
    const auto temporaire =
        chemin.parent_path() / ("." + chemin.filename().string() + ".ecriture-" + suffixe_aleatoire());
    // O_EXCL | O_NOFOLLOW: never write through a name someone else placed in the folder.
    const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          options.mode.value_or(0666));
    if (fd < 0) return std::unexpected(erreur_courante());

    int erreur = 0;
    // fchmod sets the exact mode, because the mode given to open is reduced by the umask.
    if (options.mode && ::fchmod(fd, *options.mode) != 0) erreur = erreur_courante();
    if (erreur == 0) erreur = ecrire_tout(fd, octets);
    if (erreur == 0 && ::fsync(fd) != 0) erreur = erreur_courante();
    // close is always called, but its error counts only if no earlier step failed.
    if (::close(fd) != 0 && erreur == 0) erreur = erreur_courante();
    if (erreur == 0 && ::rename(temporaire.c_str(), chemin.c_str()) != 0) erreur = erreur_courante();
    if (erreur != 0) {
        ::unlink(temporaire.c_str());
        return std::unexpected(erreur);
    }
    // The folder is synced only after a successful rename, and a failure of that sync is not
    // reported.
    synchroniser_dossier(chemin.parent_path());
    return {};
}

}  // namespace zorvel
