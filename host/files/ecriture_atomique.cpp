#include "files/ecriture_atomique.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/plateforme.hpp"

namespace zorvel {
namespace {

std::string suffixe_aleatoire() {
    std::array<std::uint8_t, 6> octets{};
    plateforme::octets_aleatoires(octets);
    std::string hex;
    for (const auto o : octets) {
        static constexpr char kChiffres[] = "0123456789abcdef";
        hex.push_back(kChiffres[o >> 4]);
        hex.push_back(kChiffres[o & 0x0F]);
    }
    return hex;
}

std::unexpected<std::string> echec(int code) { return std::unexpected(plateforme::texte_erreur_os(code)); }

}  // namespace

std::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& chemin,
                                                         std::span<const std::uint8_t> octets) {
    // A hidden name in the same folder, so the final rename never crosses file systems.
    const auto temporaire =
        chemin.parent_path() / ("." + chemin.filename().string() + ".ecriture-" + suffixe_aleatoire());
    // O_EXCL | O_NOFOLLOW: never write through a name someone else placed in the folder.
    const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return echec(errno);

    int erreur = 0;
    std::size_t ecrits = 0;
    while (ecrits < octets.size()) {
        const ssize_t n = ::write(fd, octets.data() + ecrits, octets.size() - ecrits);
        if (n < 0) {
            if (errno == EINTR) continue;
            erreur = errno;
            break;
        }
        ecrits += static_cast<std::size_t>(n);
    }
    if (erreur == 0 && ::fsync(fd) != 0) erreur = errno;
    if (::close(fd) != 0 && erreur == 0) erreur = errno;
    if (erreur == 0 && ::rename(temporaire.c_str(), chemin.c_str()) != 0) erreur = errno;
    if (erreur != 0) {
        ::unlink(temporaire.c_str());
        return echec(erreur);
    }
    return {};
}

}  // namespace zorvel
