/*
 * Gives the host its platform services on POSIX: folders found from environment variables, errno
 * texts, child programs started either detached or with their output and exit code captured,
 * random bytes, the millisecond clock and a check for a route out of the machine. The random
 * source, the clock and the route check each answer through a substitute function when one is set;
 * the substitutes share one mutex. Each of these three functions checks its substitute under that
 * mutex first and falls back to the system only when none is set.
 */
#include "plateforme.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zorvel::plateforme {
namespace {

// An unset variable and an empty one both count as absent, so callers fall through to their next
// choice.
std::optional<std::string> variable(const char* nom) {
    const char* v = std::getenv(nom);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

// Substitutes are called while this non-recursive mutex is held, so a substitute must not call
// back into the functions here that take it.
std::mutex verrou_substituts;
std::function<void(std::span<std::uint8_t>)> source_test;
std::function<std::int64_t()> horloge_test;
std::function<bool()> route_test;

/// Whether the kernel finds a route to `adresse`: a UDP socket's connect only looks the route up.
template <typename Adresse>
bool route_trouvee(int famille, const Adresse& adresse) {
    const int s = ::socket(famille, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // No socket of this family at all (IPv6 switched off): no route by it. Any other failure tells
    // nothing of the routes.
    if (s < 0) return errno != EAFNOSUPPORT;
    const int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse);
    // errno is saved before close, which may overwrite it.
    const int erreur = errno;
    ::close(s);
    if (rc == 0) return true;
    // Only failures that mean no route or no usable address count as unreachable; any other
    // connect error is taken as a route found.
    return erreur != ENETUNREACH && erreur != EHOSTUNREACH && erreur != EADDRNOTAVAIL &&
           erreur != EAFNOSUPPORT;
}

/// Argument vector for posix_spawn: pointers into the caller's strings, null-terminated.
std::vector<char*> vecteur_c(const std::vector<std::string>& argv) {
    std::vector<char*> v;
    v.reserve(argv.size() + 1);
    // The pointers stay valid only while `argv` lives unchanged; posix_spawn's signature needs
    // non-const char pointers.
    for (const auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// Closes whichever ends are still open when it goes out of scope, so every early return in
// `executer` releases both pipes; an end closed by hand is set to -1 to avoid a second close.
struct Tube {
    int lecture = -1;
    int ecriture = -1;
    ~Tube() {
        if (lecture >= 0) ::close(lecture);
        if (ecriture >= 0) ::close(ecriture);
    }
};

}  // namespace

// Tried in order; for example, with only HOME=/home/u set the result is /home/u/.local/share.
std::optional<std::filesystem::path> dossier_donnees_locales() {
    if (auto v = variable("LOCALAPPDATA")) return std::filesystem::path(*v);
    if (auto v = variable("XDG_DATA_HOME")) return std::filesystem::path(*v);
    if (auto v = variable("HOME")) return std::filesystem::path(*v) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> dossier_utilisateur() {
    if (auto v = variable("USERPROFILE")) return std::filesystem::path(*v);
    if (auto v = variable("HOME")) return std::filesystem::path(*v);
    return std::nullopt;
}

std::filesystem::path dossier_temporaire() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : p;
}

bool processeur_graphique_present(const std::filesystem::path& dossier_peripheriques) {
    std::error_code ec;
    // An error code ends the loop, so a missing or unreadable folder gives false rather than
    // throwing.
    for (std::filesystem::directory_iterator it(dossier_peripheriques, ec), fin; !ec && it != fin;
         it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

std::string texte_erreur_os(int code_errno) {
    std::array<char, 256> tampon{};
    // GNU strerror_r returns the message pointer (which may not be the buffer).
    const char* message = ::strerror_r(code_errno, tampon.data(), tampon.size());
    return std::string(message) + " (os error " + std::to_string(code_errno) + ")";
}

std::string texte_erreur_os(const std::error_code& erreur) {
    // These two categories carry errno values here, so they share the strerror_r text; other
    // categories use their own message.
    if (erreur.category() == std::generic_category() || erreur.category() == std::system_category()) {
        return texte_erreur_os(erreur.value());
    }
    return erreur.message();
}

std::expected<void, std::string> lancer_detache(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(texte_erreur_os(EINVAL));
    auto args = vecteur_c(argv);
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns its error code instead of setting errno, hence `rc`
    // is passed on.
    const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) return std::unexpected(texte_erreur_os(rc));
    // Reap the child whenever it ends, so no zombie is left behind.
    std::thread([pid] {
        int statut = 0;
        while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

std::expected<SortieProgramme, std::string> executer(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(texte_erreur_os(EINVAL));
    Tube sortie, erreurs;
    int fds[2];
    // O_CLOEXEC keeps these pipe ends out of the child; dup2 gives the child its stdout and stderr
    // copies without the flag, so it keeps only those.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(texte_erreur_os(errno));
    sortie.lecture = fds[0];
    sortie.ecriture = fds[1];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(texte_erreur_os(errno));
    erreurs.lecture = fds[0];
    erreurs.ecriture = fds[1];

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, sortie.ecriture, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, erreurs.ecriture, STDERR_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    auto args = vecteur_c(argv);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(texte_erreur_os(rc));
    ::close(sortie.ecriture);
    sortie.ecriture = -1;
    ::close(erreurs.ecriture);
    erreurs.ecriture = -1;

    SortieProgramme resultat;
    // Both pipes are polled together so a child filling one pipe while the parent waits on the
    // other cannot stall both sides.
    std::array<pollfd, 2> attente{{{sortie.lecture, POLLIN, 0}, {erreurs.lecture, POLLIN, 0}}};
    std::array<std::string*, 2> cibles{&resultat.sortie, &resultat.erreurs};
    int ouverts = 2;
    std::array<char, 65536> tampon{};
    while (ouverts > 0) {
        if (::poll(attente.data(), attente.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // Any other poll failure stops reading, but the child is still reaped below.
            break;
        }
        for (std::size_t i = 0; i < attente.size(); ++i) {
            // A stream marked -1 is finished; poll ignores negative descriptors.
            if (attente[i].fd < 0 || attente[i].revents == 0) continue;
            const ssize_t n = ::read(attente[i].fd, tampon.data(), tampon.size());
            if (n > 0) {
                cibles[i]->append(tampon.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                attente[i].fd = -1;
                --ouverts;
            }
        }
    }
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0) {
        if (errno != EINTR) return std::unexpected(texte_erreur_os(errno));
    }
    // A signal death is reported as 128 plus the signal, e.g. SIGKILL (9) gives 137; otherwise
    // code_sortie keeps its default.
    if (WIFEXITED(statut))
        resultat.code_sortie = WEXITSTATUS(statut);
    else if (WIFSIGNALED(statut))
        resultat.code_sortie = 128 + WTERMSIG(statut);
    return resultat;
}

void octets_aleatoires(std::span<std::uint8_t> octets) {
    {
        std::lock_guard verrou(verrou_substituts);
        if (source_test) {
            source_test(octets);
            return;
        }
    }
    // An empty span returns before RAND_bytes is called.
    if (octets.empty()) return;
    if (RAND_bytes(octets.data(), static_cast<int>(octets.size())) != 1) {
        // No secret may ever come from a weaker source: fail loudly instead.
        throw std::runtime_error("source aléatoire du système indisponible");
    }
}

void remplacer_source_aleatoire(std::function<void(std::span<std::uint8_t>)> source) {
    std::lock_guard verrou(verrou_substituts);
    source_test = std::move(source);
}

std::int64_t maintenant_ms() {
    {
        std::lock_guard verrou(verrou_substituts);
        if (horloge_test) return horloge_test();
    }
    using namespace std::chrono;
    // Wall-clock milliseconds since the epoch, so the value can jump when the system time is
    // changed.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void remplacer_horloge(std::function<std::int64_t()> horloge) {
    std::lock_guard verrou(verrou_substituts);
    horloge_test = std::move(horloge);
}

bool route_vers_l_exterieur() {
    {
        std::lock_guard verrou(verrou_substituts);
        if (route_test) return route_test();
    }
    // RFC 5737 and RFC 3849 documentation addresses: never a real host, routed like any other.
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(443);
    ::inet_pton(AF_INET, "198.51.100.1", &v4.sin_addr);
    // IPv6 is consulted only when no IPv4 route is found.
    if (route_trouvee(AF_INET, v4)) return true;
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(443);
    ::inet_pton(AF_INET6, "2001:db8::1", &v6.sin6_addr);
    return route_trouvee(AF_INET6, v6);
}

void remplacer_route_vers_l_exterieur(std::function<bool()> substitut) {
    std::lock_guard verrou(verrou_substituts);
    route_test = std::move(substitut);
}

// Hands freed heap memory back to the system under glibc; elsewhere it does nothing.
void rendre_memoire_libre() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace zorvel::plateforme
