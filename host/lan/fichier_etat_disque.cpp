/*
 * Keeps the state file and its journal on disk: it works out their paths, builds the private
 * folder chain, writes the whole state atomically and then empties the journal, appends journal
 * lines durably, reads either file back under TAILLE_MAX_FICHIER_ETAT and renames a damaged one
 * aside. Writers return an errno value, 0 on success, and readers return French reason texts. The
 * journal is opened and files are read with O_NOFOLLOW and O_NONBLOCK, so a link in a file's place
 * makes the open fail and a FIFO is never waited on.
 */
#include "lan/fichier_etat_disque.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "files/assainir.hpp"
#include "files/ecriture_atomique.hpp"
#include "lan/etat.hpp"
#include "lan/fichier_etat.hpp"
#include "platform/plateforme.hpp"

namespace zorvel {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view PAQUET_PAR_DEFAUT = "com.zorvel.app";
}  // namespace

std::optional<fs::path> chemin_etat_wifi(std::string_view identifiant_paquet) {
    const auto base = plateforme::dossier_donnees_locales();
    // An empty base would turn the state path into one relative to the working directory, so it
    // counts as unknown too.
    if (!base || base->empty()) return std::nullopt;
    return *base / "ZORVEL" / assainir_nom_fichier(identifiant_paquet, PAQUET_PAR_DEFAUT) / "wifi_state.json";
}

fs::path chemin_journal_wifi(const fs::path& fichier_etat) {
    // For example, ".../wifi_state.json" gives ".../wifi_state.journal" beside it, and the
    // caller's path is left as it was.
    return fs::path(fichier_etat).replace_extension(".journal");
}

namespace etat_wifi {

// A failing call may leave errno at 0, and EIO is returned then so that a failure is never read as
// success.
int erreur_courante() { return errno != 0 ? errno : EIO; }

namespace {

/// Creates every missing folder of `dossier` as 0700 (each new one made durable in its parent), then
/// forces the last one to 0700.
int creer_dossier_prive(const fs::path& dossier) {
    fs::path courant;
    for (const auto& partie : dossier) {
        const fs::path parent = courant;
        courant /= partie;
        // Folders already there, the root among them, fail with EEXIST and are passed over; only a
        // folder created here has its parent synced.
        if (::mkdir(courant.c_str(), 0700) == 0)
            synchroniser_dossier(parent);
        else if (errno != EEXIST)
            return erreur_courante();
    }
    // Only the last folder is forced, so an existing one with a looser mode is tightened, while
    // existing parents keep their own modes.
    return ::chmod(dossier.c_str(), 0700) == 0 ? 0 : erreur_courante();
}

}  // namespace

// Once the file is renamed in place, every line of the old journal is older than the file's
// `sequence` and skipped at read-back: emptying it is tidiness.
int ecrire_etat_entier(const fs::path& chemin, std::string_view contenu) {
    try {
        int erreur = creer_dossier_prive(chemin.parent_path());
        // 0600: the file holds the devices' bearer tokens.
        if (erreur == 0) {
            const auto ecrit = ecrire_fichier_atomique(chemin, contenu, {.mode = 0600});
            if (!ecrit) erreur = ecrit.error();
        }
        if (erreur == 0) ::truncate(chemin_journal_wifi(chemin).c_str(), 0);
        return erreur;
    } catch (...) {
        return ENOMEM;
    }
}

int ajouter_au_journal(const fs::path& chemin, std::string_view lignes) {
    const fs::path journal = chemin_journal_wifi(chemin);
    // Not through a link, and never waiting on a FIFO put in its place.
    constexpr int MODE = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(journal.c_str(), MODE);
    // The file is created only when the first open failed for want of the journal; any other
    // failure, such as a link refused by O_NOFOLLOW, is returned.
    const bool cree = fd < 0 && errno == ENOENT;
    if (cree) fd = ::open(journal.c_str(), MODE | O_CREAT, 0600);
    if (fd < 0) return erreur_courante();
    int erreur = ecrire_tout(fd, lignes);
    // fdatasync makes the appended bytes and the new size durable before the line is acknowledged.
    if (erreur == 0 && ::fdatasync(fd) != 0) erreur = erreur_courante();
    // A failed close is still reported when everything before it succeeded, and the first error is
    // kept.
    if (::close(fd) != 0 && erreur == 0) erreur = erreur_courante();
    // A journal just created is acknowledged only once its folder holds it for good.
    if (erreur == 0 && cree) synchroniser_dossier(journal.parent_path());
    return erreur;
}

std::expected<std::optional<std::string>, std::string> lire_fichier(const fs::path& chemin) {
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::unexpected(plateforme::texte_erreur_os(erreur_courante()));
    }
    struct stat infos {};
    std::string texte;
    int erreur = ::fstat(fd, &infos) == 0 ? 0 : erreur_courante();
    // Directories, FIFOs and devices are refused here, so the read loop only ever sees a regular
    // file.
    if (erreur == 0 && !S_ISREG(infos.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("ce n'est pas un fichier ordinaire"));
    }
    if (erreur == 0 && static_cast<std::uint64_t>(infos.st_size) > TAILLE_MAX_FICHIER_ETAT) {
        ::close(fd);
        return std::unexpected("plus de " + std::to_string(TAILLE_MAX_FICHIER_ETAT >> 20) + " Mio");
    }
    try {
        texte.resize(static_cast<std::size_t>(erreur == 0 ? infos.st_size : 0));
        std::size_t lus = 0;
        while (erreur == 0) {
            // The file may have grown since fstat: never past the limit.
            if (lus == texte.size()) {
                if (texte.size() >= TAILLE_MAX_FICHIER_ETAT) {
                    erreur = EFBIG;
                    break;
                }
                // The buffer grows in 64 KiB steps up to the limit. A 100-byte file is read into
                // 100 bytes, grown to 65636, then the read returns 0 and the buffer is cut back to
                // 100.
                texte.resize(std::min<std::uint64_t>(TAILLE_MAX_FICHIER_ETAT, texte.size() + (1u << 16)));
            }
            const ssize_t n = ::read(fd, texte.data() + lus, texte.size() - lus);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) erreur = erreur_courante();
            if (n <= 0) break;
            lus += static_cast<std::size_t>(n);
        }
        texte.resize(lus);
    } catch (const std::bad_alloc&) {
        erreur = ENOMEM;
    }
    ::close(fd);
    if (erreur != 0) return std::unexpected(plateforme::texte_erreur_os(erreur));
    return texte;
}

std::expected<fs::path, std::string> mettre_de_cote(const fs::path& chemin) {
    const auto ms = maintenant_ms();
    const std::time_t secondes = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&secondes, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y%m%d-%H%M%S", &utc);
    const std::string base = chemin.filename().string() + ".corrompu-" + date;
    // The names tried are base, then base-2 up to base-99. symlink_status counts even a dangling
    // link as taken, and once all 99 are taken the call gives EEXIST.
    for (int n = 1; n < 100; ++n) {
        const fs::path cible = chemin.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        std::error_code erreur;
        if (fs::symlink_status(cible, erreur).type() != fs::file_type::not_found) continue;
        if (::rename(chemin.c_str(), cible.c_str()) != 0)
            return std::unexpected(plateforme::texte_erreur_os(erreur_courante()));
        // Syncing the folder makes the rename survive a crash before the file is reported as set
        // aside.
        synchroniser_dossier(chemin.parent_path());
        return cible;
    }
    return std::unexpected(plateforme::texte_erreur_os(EEXIST));
}

}  // namespace etat_wifi
}  // namespace zorvel
