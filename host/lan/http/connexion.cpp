#include "lan/http/connexion.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace zorvel {

namespace {

std::atomic<std::size_t> g_fils_connexion{0};

class SourceSocket final : public SourceOctets {
public:
    explicit SourceSocket(int fd) : fd_(fd) {}

    std::size_t lire(char* tampon, std::size_t taille, Echeance echeance) override {
        for (;;) {
            const auto reste =
                std::chrono::ceil<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now());
            if (reste.count() <= 0) return 0;
            pollfd attente{fd_, POLLIN, 0};
            const int pret = ::poll(&attente, 1, static_cast<int>(reste.count()));
            if (pret < 0 && errno == EINTR) continue;
            if (pret <= 0) return 0;
            const ssize_t lus = ::recv(fd_, tampon, taille, 0);
            if (lus < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            return lus > 0 ? static_cast<std::size_t>(lus) : 0;
        }
    }

private:
    int fd_;
};

class PuitsSocket final : public PuitsOctets {
public:
    explicit PuitsSocket(int fd) : fd_(fd) {}

    void ecrire(std::string_view octets) override {
        while (!octets.empty()) {
            // MSG_NOSIGNAL: a peer gone away must give EPIPE, not kill the process with SIGPIPE.
            const ssize_t ecrits = ::send(fd_, octets.data(), octets.size(), MSG_NOSIGNAL);
            if (ecrits < 0 && errno == EINTR) continue;
            if (ecrits <= 0) return;  // includes the write timeout: the peer stopped reading
            octets.remove_prefix(static_cast<std::size_t>(ecrits));
        }
    }

private:
    int fd_;
};

void regler_delai(int fd, int option, std::chrono::milliseconds delai) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(delai.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((delai.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);  // a failure leaves the total deadlines
}

/// Closes after the reply: what the peer already sent and we did not read is discarded first, so
/// the close does not turn into a reset that could destroy the reply before the peer reads it.
void fermer(int fd) {
    ::shutdown(fd, SHUT_WR);
    char poubelle[4096];
    for (int i = 0; i < 64; ++i) {
        if (::recv(fd, poubelle, sizeof poubelle, MSG_DONTWAIT) <= 0) break;
    }
    ::close(fd);
}

struct CompteFil {
    ~CompteFil() { g_fils_connexion.fetch_sub(1); }
};

/// A connection thread, once its request is answered, waits a moment for the next accepted
/// connection instead of ending: creating a thread costs more than answering a small request, and
/// collaborators' devices poll the host every few seconds.
constexpr auto ATTENTE_FIL_LIBRE = std::chrono::seconds(2);

/// Connections accepted and not yet taken by a thread, shared by one accept loop and its threads.
struct FileConnexions {
    std::mutex verrou;
    std::condition_variable signal;
    std::deque<int> en_attente;
    std::size_t libres = 0;  ///< threads waiting for a connection
    bool fermee = false;     ///< the accept loop has ended: waiting threads end
};

void fil_travailleur(std::shared_ptr<FileConnexions> file, std::shared_ptr<const ContexteHttp> contexte) {
    try {
        for (;;) {
            int connexion = -1;
            {
                std::unique_lock garde(file->verrou);
                ++file->libres;
                file->signal.wait_for(garde, ATTENTE_FIL_LIBRE,
                                      [&] { return !file->en_attente.empty() || file->fermee; });
                --file->libres;
                if (file->en_attente.empty()) return;  // idle too long, or the host stopped
                connexion = file->en_attente.front();
                file->en_attente.pop_front();
            }
            fil_connexion_wifi(connexion, contexte);
        }
    } catch (...) {
        // Only the lock itself can fail here; the thread ends and a new one serves the next.
    }
}

/// Hands `connexion` to a waiting thread, or to a new one. False when no thread could be started;
/// the connection is then the caller's again.
bool confier_connexion(const std::shared_ptr<FileConnexions>& file, int connexion,
                       const std::shared_ptr<const ContexteHttp>& contexte) {
    {
        std::lock_guard garde(file->verrou);
        file->en_attente.push_back(connexion);
        // Every queued connection already has a waiting thread of its own: wake one.
        if (file->libres >= file->en_attente.size()) {
            file->signal.notify_one();
            return true;
        }
    }
    try {
        std::thread(fil_travailleur, file, contexte).detach();
        return true;
    } catch (...) {
        std::lock_guard garde(file->verrou);
        std::erase(file->en_attente, connexion);
        return false;
    }
}

}  // namespace

std::size_t fils_connexion_actifs() { return g_fils_connexion.load(); }

void traiter_requete_wifi(int connexion, const ContexteHttp& contexte, DelaisLecture delais) {
    // Blocking mode with per-call timeouts, under the total deadlines of the parser.
    if (const int drapeaux = ::fcntl(connexion, F_GETFL); drapeaux >= 0)
        ::fcntl(connexion, F_SETFL, drapeaux & ~O_NONBLOCK);
    regler_delai(connexion, SO_RCVTIMEO, limites_http::DELAI_TETE);
    regler_delai(connexion, SO_SNDTIMEO, limites_http::DELAI_ECRITURE);

    SourceSocket source(connexion);
    const auto requete = lire_requete_wifi(source, delais);
    if (!requete) {
        ::close(connexion);
        return;
    }
    // Built first (an API route under the lock), written after: the lock is never held while a
    // slow peer reads.
    const ReponseWifi reponse = repondre_requete_wifi(*requete, contexte);
    PuitsSocket puits(connexion);
    ecrire_reponse_http(puits, reponse);
    fermer(connexion);
}

void fil_connexion_wifi(int connexion, std::shared_ptr<const ContexteHttp> contexte) {
    CompteFil compte;
    try {
        traiter_requete_wifi(connexion, *contexte);
    } catch (...) {
        // Only an allocation failure can get here; the connection is dropped, the host goes on.
        ::close(connexion);
    }
}

void boucle_acceptation_wifi(int ecoute, std::shared_ptr<const ContexteHttp> contexte,
                             std::shared_ptr<std::atomic<bool>> actif, PresenceFilHote presence) {
    auto file = std::make_shared<FileConnexions>();
    try {
        while (actif->load()) {
            const int connexion = ::accept4(ecoute, nullptr, nullptr, SOCK_CLOEXEC);
            if (connexion < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    // Wait for the next connection rather than sleep: it is accepted as soon as it
                    // arrives, and the flag is still read at least every PAUSE_ATTENTE.
                    pollfd attente{ecoute, POLLIN, 0};
                    ::poll(&attente, 1, static_cast<int>(limites_http::PAUSE_ATTENTE.count()));
                } else {
                    std::this_thread::sleep_for(limites_http::PAUSE_ERREUR);
                }
                continue;
            }
            // Thread cap: a flood of connections is refused rather than exhausting the process.
            // Connections in service never exceed it, so neither do the threads serving them.
            if (g_fils_connexion.fetch_add(1) >= limites_http::FILS_CONNEXION_MAX) {
                g_fils_connexion.fetch_sub(1);
                ::close(connexion);
                continue;
            }
            if (!confier_connexion(file, connexion, contexte)) {
                // The system refused a thread: this connection is dropped, the loop keeps serving.
                g_fils_connexion.fetch_sub(1);
                ::close(connexion);
            }
        }
    } catch (...) {
    }
    {
        std::lock_guard garde(file->verrou);
        file->fermee = true;
    }
    file->signal.notify_all();
    ::close(ecoute);
    (void)presence;  // released last, once the port is free
}

}  // namespace zorvel
