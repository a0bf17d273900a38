#include "lan/http/corps_fichier.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace zorvel {

CorpsFichier::~CorpsFichier() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr std::size_t TAMPON_ECRITURE = 256 * 1024;

/// Writes all of `octets` at the file's end; false when the system refuses (out of memory).
bool ecrire_tout(int fd, std::string_view octets) {
    while (!octets.empty()) {
        const ssize_t n = ::write(fd, octets.data(), octets.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

/// A copy of `octets` in a new sealed memory file, or nothing.
std::shared_ptr<const CorpsFichier> creer(const std::string& octets) {
    EcritureCorpsFichier ecriture;
    ecriture.ajouter(octets);
    return ecriture.sceller();
}

struct Entree {
    std::weak_ptr<const std::string> octets;
    std::shared_ptr<const CorpsFichier> fichier;
};

/// A few entries at most: one per generation of the data that replies still hold.
struct Cache {
    std::mutex verrou;
    std::vector<Entree> entrees;
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

EcritureCorpsFichier::EcritureCorpsFichier()
    : fd_(::memfd_create("zorvel-corps", MFD_CLOEXEC | MFD_ALLOW_SEALING)) {}

EcritureCorpsFichier::~EcritureCorpsFichier() {
    if (fd_ >= 0) ::close(fd_);
}

void EcritureCorpsFichier::ajouter(std::string_view octets) {
    if (fd_ < 0) return;
    if (tampon_.size() + octets.size() <= TAMPON_ECRITURE) {
        if (tampon_.capacity() < TAMPON_ECRITURE) tampon_.reserve(TAMPON_ECRITURE);
        tampon_ += octets;
        return;
    }
    vider();
    if (fd_ < 0) return;
    if (octets.size() >= TAMPON_ECRITURE) {
        if (!ecrire_tout(fd_, octets)) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        taille_ += octets.size();
    } else {
        tampon_ += octets;
    }
}

void EcritureCorpsFichier::vider() {
    if (fd_ < 0 || tampon_.empty()) return;
    if (!ecrire_tout(fd_, tampon_)) {
        ::close(fd_);
        fd_ = -1;
    } else {
        taille_ += tampon_.size();
    }
    tampon_.clear();
}

std::shared_ptr<const CorpsFichier> EcritureCorpsFichier::sceller() {
    vider();
    if (fd_ < 0) return nullptr;
    // Sealed: nothing, not even a fault of this process, changes bytes a socket may still be sending.
    if (::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return nullptr;
    auto fichier = std::make_shared<const CorpsFichier>(fd_, taille_);
    fd_ = -1;
    return fichier;
}

std::shared_ptr<const CorpsFichier> corps_fichier_de(const std::shared_ptr<const std::string>& octets) {
    if (!octets || octets->size() < TAILLE_MIN_CORPS_FICHIER) return nullptr;
    Cache& c = cache();
    // Made under the lock: requests for the same bytes wait for the one file rather than each
    // writing its own copy.
    std::lock_guard garde(c.verrou);
    std::erase_if(c.entrees, [](const Entree& e) { return e.octets.expired(); });
    for (const auto& e : c.entrees)
        if (!e.octets.owner_before(octets) && !octets.owner_before(e.octets)) return e.fichier;
    auto fichier = creer(*octets);
    if (fichier) c.entrees.push_back({octets, fichier});
    return fichier;
}

}  // namespace zorvel
