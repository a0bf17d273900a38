#include "lan/decouverte/repondeur.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "lan/adresse.hpp"
#include "lan/fils_hote.hpp"

namespace zorvel {

namespace {

/// Datagrams one source address may have considered per second; the rest are dropped unread. The
/// answers would otherwise let anyone on the network test which join codes exist at thousands a
/// second, past the throttle of the join route.
class LimiteParAdresse {
public:
    bool accepter(in_addr_t adresse) {
        const auto maintenant = std::chrono::steady_clock::now();
        if (fenetres_.size() > 4096)  // many addresses: those quiet for a second are forgotten
            std::erase_if(fenetres_, [&](const auto& f) {
                return maintenant - f.second.debut >= std::chrono::seconds(1);
            });
        auto& f = fenetres_[adresse];
        if (maintenant - f.debut >= std::chrono::seconds(1)) f = Fenetre{maintenant, 0};
        return ++f.compte <= DATAGRAMMES_PAR_SECONDE;
    }

private:
    struct Fenetre {
        std::chrono::steady_clock::time_point debut;
        unsigned compte = 0;
    };
    std::unordered_map<in_addr_t, Fenetre> fenetres_;
};

/// The address the network gives this machine, looked up at most once a second: a flood of
/// datagrams must not cost a route lookup each.
class DetectionAdresse {
public:
    const std::string& lire(const ParametresRepondeur& parametres) {
        const auto maintenant = std::chrono::steady_clock::now();
        if (!derniere_ || maintenant - *derniere_ >= std::chrono::seconds(1)) {
            ip_ = parametres.detecter ? parametres.detecter() : detecter_ipv4_lan();
            derniere_ = maintenant;
        }
        return ip_;
    }

private:
    std::optional<std::chrono::steady_clock::time_point> derniere_;
    std::string ip_;
};

/// The reply to one datagram, from the copy the state publishes (no host lock), or nothing when it
/// does not match.
std::optional<std::string> traiter_datagramme(std::string_view octets, WifiRuntime& wifi,
                                              const ParametresRepondeur& parametres,
                                              DetectionAdresse& detection) {
    const auto demande = lire_demande_decouverte(octets);
    if (!demande) return std::nullopt;
    auto infos = lire_decouverte(*wifi.etat_hote);
    if (!demande_pour_cet_hote(*demande, *infos, maintenant_ms())) return std::nullopt;
    // Follow a change of network: without a route, detection gives loopback and the last known
    // address is the better answer. The host's status follows it: the lock is taken only then.
    const std::string& ip = detection.lire(parametres);
    if (ip != "127.0.0.1" && ip != infos->ip) {
        std::lock_guard garde(wifi.etat_hote->verrou);
        wifi.etat_hote->etat.ip = ip;
        publier_decouverte(*wifi.etat_hote);
        infos = lire_decouverte(*wifi.etat_hote);
    }
    return construire_reponse_maitre(*infos);
}

/// Thread body over an already bound socket: serves while the running flag is set, then closes it.
/// Catches everything.
void repondeur_udp_wifi(int socket, WifiRuntime wifi, ParametresRepondeur parametres) {
    try {
        timeval delai{};
        delai.tv_sec = static_cast<time_t>(parametres.attente.count() / 1000);
        delai.tv_usec = static_cast<suseconds_t>((parametres.attente.count() % 1000) * 1000);
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);

        std::array<char, TAILLE_DATAGRAMME_DEMANDE> tampon{};
        LimiteParAdresse limite;
        DetectionAdresse detection;
        while (wifi.actif->load()) {
            sockaddr_in source{};
            socklen_t taille_source = sizeof source;
            const ssize_t lus = ::recvfrom(socket, tampon.data(), tampon.size(), 0,
                                           reinterpret_cast<sockaddr*>(&source), &taille_source);
            if (lus < 0) {
                // A timeout comes back at once to the flag; a lasting error must not spin a core.
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    std::this_thread::sleep_for(parametres.attente);
                continue;
            }
            if (!limite.accepter(source.sin_addr.s_addr)) continue;
            try {
                const auto reponse = traiter_datagramme({tampon.data(), static_cast<std::size_t>(lus)}, wifi,
                                                        parametres, detection);
                if (!reponse) continue;
                ::sendto(socket, reponse->data(), reponse->size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&source), taille_source);
            } catch (...) {
                // One datagram that could not be handled must not end discovery for everyone.
            }
        }
    } catch (...) {
    }
    ::close(socket);
}

}  // namespace

bool demarrer_repondeur_wifi(const WifiRuntime& wifi, ParametresRepondeur parametres) {
    {
        std::lock_guard garde(wifi.etat_hote->verrou);
        publier_decouverte(*wifi.etat_hote);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_ANY);
    adresse.sin_port = htons(parametres.port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0) {
        ::close(fd);
        return false;
    }
    try {
        std::thread([fd, wifi, parametres = std::move(parametres),
                     presence = PresenceFilHote(wifi.actif)]() mutable {
            repondeur_udp_wifi(fd, std::move(wifi), std::move(parametres));
        }).detach();
    } catch (...) {  // no thread: the system refused one, or memory ran out
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace zorvel
