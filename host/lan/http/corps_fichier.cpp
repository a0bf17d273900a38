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

/// A copy of `octets` in a new sealed memory file, or nothing.
std::shared_ptr<const CorpsFichier> creer(const std::string& octets) {
    const int fd = ::memfd_create("zorvel-corps", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    auto fichier = std::make_shared<const CorpsFichier>(fd, octets.size());
    std::size_t ecrits = 0;
    while (ecrits < octets.size()) {
        const ssize_t n = ::write(fd, octets.data() + ecrits, octets.size() - ecrits);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;  // out of memory: the replies copy the bytes instead
        ecrits += static_cast<std::size_t>(n);
    }
    // Sealed: nothing, not even a fault of this process, changes bytes a socket may still be sending.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return nullptr;
    return fichier;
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

std::shared_ptr<const CorpsFichier> corps_fichier_de(const std::shared_ptr<const std::string>& octets) {
    if (!octets || octets->size() < TAILLE_MIN_CORPS_FICHIER) return nullptr;
    Cache& c = cache();
    // Made under the lock: requests of the same generation wait for the one file rather than each
    // writing its own copy; a new generation comes once per change.
    std::lock_guard garde(c.verrou);
    std::erase_if(c.entrees, [](const Entree& e) { return e.octets.expired(); });
    for (const auto& e : c.entrees)
        if (!e.octets.owner_before(octets) && !octets.owner_before(e.octets)) return e.fichier;
    auto fichier = creer(*octets);
    if (fichier) c.entrees.push_back({octets, fichier});
    return fichier;
}

}  // namespace zorvel
