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

/// The reply to one datagram, built under the state lock, or nothing when it does not match.
std::optional<std::string> traiter_datagramme(std::string_view octets, WifiRuntime& wifi,
                                              const ParametresRepondeur& parametres) {
    const auto demande = lire_demande_decouverte(octets);
    if (!demande) return std::nullopt;
    std::lock_guard garde(wifi.etat_hote->verrou);
    auto& etat = wifi.etat_hote->etat;
    if (!demande_pour_cet_hote(*demande, etat, maintenant_ms())) return std::nullopt;
    // Follow a change of network: without a route, detection gives loopback and the last known
    // address is the better answer.
    std::string ip = parametres.detecter ? parametres.detecter() : detecter_ipv4_lan();
    if (ip != "127.0.0.1") etat.ip = std::move(ip);
    return construire_reponse_maitre(etat);
}

}  // namespace

void repondeur_udp_wifi(int socket, WifiRuntime wifi, ParametresRepondeur parametres) {
    try {
        timeval delai{};
        delai.tv_sec = static_cast<time_t>(parametres.attente.count() / 1000);
        delai.tv_usec = static_cast<suseconds_t>((parametres.attente.count() % 1000) * 1000);
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);

        std::array<char, TAILLE_DATAGRAMME_DEMANDE> tampon{};
        LimiteParAdresse limite;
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
                const auto reponse =
                    traiter_datagramme({tampon.data(), static_cast<std::size_t>(lus)}, wifi, parametres);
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

bool demarrer_repondeur_wifi(const WifiRuntime& wifi, ParametresRepondeur parametres) {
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
