/*
 * Finds the owner's host from a collaborator's device in two stages. It first sends one UDP
 * discovery datagram to every target and accepts the first well-formed host answer within one
 * shared deadline. Only if that fails does it probe each listed gateway over TCP for the host's
 * info marker. Every socket is a `Descripteur`, so each early return closes it.
 */
#include "lan/decouverte/client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "json/champs.hpp"
#include "lan/adresse.hpp"
#include "platform/descripteur.hpp"
#include "texte/utf8.hpp"

namespace zorvel {

namespace {

using horloge = std::chrono::steady_clock;
using plateforme::Descripteur;

// Only dotted numeric IPv4 text parses (`inet_pton` must return 1); a host name or an empty string
// gives nullopt, and callers skip that target.
std::optional<sockaddr_in> adresse_ipv4(const std::string& texte, std::uint16_t port) {
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(port);
    if (::inet_pton(AF_INET, texte.c_str(), &adresse.sin_addr) != 1) return std::nullopt;
    return adresse;
}

int millisecondes_restantes(horloge::time_point echeance) {
    // Rounding up keeps a 0.4 ms remainder as 1 ms, so poll still waits instead of spinning at 0;
    // a deadline already past gives 0, and poll only checks once.
    const auto reste = std::chrono::ceil<std::chrono::milliseconds>(echeance - horloge::now());
    return reste.count() > 0 ? static_cast<int>(reste.count()) : 0;
}

/// Waits for `evenements` on `fd` until `echeance`; false on timeout or error.
bool attendre(int fd, short evenements, horloge::time_point echeance) {
    for (;;) {
        pollfd p{fd, evenements, 0};
        // After an EINTR the remaining time is recomputed from the same deadline, so interruptions
        // never lengthen the total wait.
        const int n = ::poll(&p, 1, millisecondes_restantes(echeance));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

std::optional<std::string> chercher_par_diffusion(const std::string& datagramme, const std::string& paquet,
                                                  const ParametresDecouverte& p) {
    Descripteur fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!fd.valide()) return std::nullopt;
    sockaddr_in locale{};
    locale.sin_family = AF_INET;
    locale.sin_addr.s_addr = htonl(INADDR_ANY);
    // Binding to port 0 takes any free local port, which is where the answers come back.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&locale), sizeof locale) != 0) return std::nullopt;
    const int oui = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &oui, sizeof oui);

    std::vector<std::string> cibles = p.cibles;
    const std::string ip = p.detecter ? p.detecter() : detecter_ipv4_lan();
    if (auto diffusion = adresse_diffusion_sous_reseau(ip); diffusion && !cibles.empty())
        cibles.insert(cibles.begin() + 1, std::move(*diffusion));
    // Send failures are ignored: one unreachable target must not stop the others.
    for (const auto& cible : cibles) {
        const auto adresse = adresse_ipv4(cible, p.port_decouverte);
        if (!adresse) continue;
        ::sendto(fd.get(), datagramme.data(), datagramme.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&*adresse), sizeof *adresse);
    }

    const auto echeance = horloge::now() + p.attente_reponse;
    std::array<char, TAILLE_DATAGRAMME_REPONSE> tampon{};
    while (attendre(fd.get(), POLLIN, echeance)) {
        const ssize_t lus = ::recv(fd.get(), tampon.data(), tampon.size(), MSG_DONTWAIT);
        if (lus < 0) {
            // ECONNREFUSED can report an ICMP refusal from an earlier datagram (for example to
            // loopback with no listener), so reading goes on until the deadline.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) continue;
            return std::nullopt;
        }
        // Any program on the network may answer first; only a well-formed host answer is used.
        if (auto reponse = lire_reponse_maitre({tampon.data(), static_cast<std::size_t>(lus)}, paquet))
            return reponse;
    }
    return std::nullopt;
}

/// Whether a LAN host answers `hote`'s info route.
bool sonder(const std::string& hote, const ParametresDecouverte& p) {
    const auto adresse = adresse_ipv4(hote, p.port_sonde);
    if (!adresse) return false;
    Descripteur fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
    if (!fd.valide()) return false;

    // A non-blocking connect usually returns EINPROGRESS. Completion is signalled by POLLOUT, and
    // its outcome is read from SO_ERROR.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*adresse), sizeof *adresse) != 0) {
        if (errno != EINPROGRESS) return false;
        if (!attendre(fd.get(), POLLOUT, horloge::now() + p.delai_connexion)) return false;
        int erreur = 0;
        socklen_t taille = sizeof erreur;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &erreur, &taille) != 0 || erreur != 0) return false;
    }

    // A failed send still leaves whatever the peer says worth reading.
    ::send(fd.get(), REQUETE_SONDE.data(), REQUETE_SONDE.size(), MSG_NOSIGNAL);

    const auto echeance = horloge::now() + p.delai_lecture;
    std::string recu;
    std::array<char, 4'096> tampon{};
    // The size is checked before each read, so the kept reply can exceed `TAILLE_MAX_SONDE` by at
    // most one buffer less one byte.
    while (recu.size() < TAILLE_MAX_SONDE && attendre(fd.get(), POLLIN, echeance)) {
        const ssize_t lus = ::recv(fd.get(), tampon.data(), tampon.size(), 0);
        if (lus < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (lus <= 0) break;
        recu.append(tampon.data(), static_cast<std::size_t>(lus));
    }
    // The marker is searched in the whole reply, headers included, after invalid UTF-8 is
    // replaced.
    return utf8_avec_remplacement(recu).find(MARQUE_HOTE_PRINCIPAL) != std::string::npos;
}

}  // namespace

// Probing starts only when the broadcast stage found nothing. The first probe host that answers
// wins, and its URL is built from that host and `port_sonde`, not from any address in the reply.
std::string decouvrir_maitre_wifi_bloquant(const std::string& paquet, const std::string& code,
                                           const ParametresDecouverte& parametres) {
    if (auto reponse = chercher_par_diffusion(datagramme_decouverte(paquet, code), paquet, parametres))
        return *reponse;
    for (const auto& hote : parametres.hotes_sonde) {
        if (sonder(hote, parametres))
            return ecrire_json(nlohmann::json{
                {"ok", true}, {"url_base", "http://" + hote + ":" + std::to_string(parametres.port_sonde)}});
    }
    return std::string(AUCUN_HOTE);
}

void enregistrer_commandes_decouverte(TableCommandes& table) {
    table.ajouter(DefinitionCommande{
        .nom = "decouvrir_maitre_wifi",
        .arguments = {{"pkg", TypeArgument::texte}, {"code", TypeArgument::texte}},
        .mode = ModeExecution::asynchrone,
        .corps = [](const ArgumentsLus& args, ContexteCommande&) -> ResultatCommande {
            // The registered job always uses the default network parameters.
            return decouvrir_maitre_wifi_bloquant(args.texte("pkg"), args.texte("code"));
        },
        .prefixe_interruption = "Découverte interrompue : ",
    });
}

}  // namespace zorvel
