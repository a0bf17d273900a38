#include "lan/http/serveur.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "assets/fichiers_embarques.hpp"
#include "json/lecture_bornee.hpp"
#include "lan/adresse.hpp"
#include "lan/decouverte/repondeur.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/fils_hote.hpp"
#include "lan/http/connexion.hpp"
#include "lan/snapshot.hpp"
#include "platform/plateforme.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

/// Connections the system queues before the loop accepts them: a burst is accepted, and those past
/// the per-address cap are closed at once rather than left to retry.
constexpr int FILE_ATTENTE = SOMAXCONN;

/// One listener on 0.0.0.0:`port`, or errno.
std::expected<int, int> ecouter(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return std::unexpected(errno);
    // A restart right after a stop must not wait for the old connections' TIME_WAIT.
    const int oui = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_ANY);
    adresse.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(fd, FILE_ATTENTE) != 0) {
        const int erreur = errno;
        ::close(fd);
        return std::unexpected(erreur);
    }
    return fd;
}

/// Starts are serialised: two starts at once must not both bind and start a loop.
std::mutex& verrou_demarrage() {
    static std::mutex verrou;
    return verrou;
}

}  // namespace

std::expected<int, std::string> ouvrir_ecoute_wifi(std::uint16_t port) {
    const unsigned premier = port == 0 ? PORT_WIFI_DEFAUT : port;
    const unsigned borne = std::min(premier + limites_http::PORTS_ESSAYES, 65'535u);
    for (unsigned candidat = premier; candidat < borne; ++candidat) {
        if (auto fd = ecouter(static_cast<std::uint16_t>(candidat))) return *fd;
    }
    auto fd = ecouter(0);
    if (!fd)
        return std::unexpected("Impossible d'ouvrir le port Wi-Fi local : " +
                               plateforme::texte_erreur_os(fd.error()));
    return *fd;
}

ResultatCommande demarrer_serveur_wifi(WifiRuntime& wifi, std::uint16_t port,
                                       const std::string& snapshot_json, SourcesStatiques statiques,
                                       std::shared_ptr<const TableRoutes> routes) {
    // Text that is not JSON is not an error here: the host starts with what it already holds. A
    // snapshot nested deeper than the bounded reader allows is refused, the state untouched.
    auto snapshot = lire_snapshot(snapshot_json);
    if (!snapshot && snapshot.error().nature == ErreurJson::Nature::trop_profond)
        return std::unexpected("Snapshot JSON invalide : " + snapshot.error().description);
    if (snapshot) {
        TicketEtatWifi ticket = 0;
        try {
            modifier_etat(wifi, [&](EtatHoteWifi& etat) {
                if (auto refus = refus_snapshot(etat, *snapshot)) throw std::runtime_error(*refus);
                const auto charge = appliquer_snapshot_et_relire(etat, std::move(*snapshot));
                if (!charge) throw std::runtime_error(charge.error());
                ticket = *charge;
            });
        } catch (const std::runtime_error& e) {
            return std::unexpected(e.what());  // the state file could not be read safely: nothing changed
        }
        {
            std::lock_guard garde(wifi.etat_hote->verrou);
            publier_decouverte(*wifi.etat_hote);
        }
        if (auto echec = confirmer_ecriture_wifi(wifi, ticket)) return std::unexpected(*echec);
    }

    std::lock_guard serie(verrou_demarrage());
    const auto statut_actif = [&wifi] {
        return lire_etat(wifi, [](const EtatHoteWifi& e) { return construire_etat_serveur(e, true); });
    };
    if (wifi.actif->load()) return statut_actif();

    // After a stop, the previous accept loop still holds its listener for up to one pause.
    attendre_fin_fils_hote(wifi.actif.get(), limites_http::ATTENTE_FIN_FILS);

    const auto ouverte = ouvrir_ecoute_wifi(port);
    if (!ouverte) return std::unexpected(ouverte.error());
    const int ecoute = *ouverte;

    sockaddr_in locale{};
    socklen_t taille = sizeof locale;
    if (::getsockname(ecoute, reinterpret_cast<sockaddr*>(&locale), &taille) != 0) {
        const int erreur = errno;
        ::close(ecoute);
        return std::unexpected("Adresse locale indisponible : " + plateforme::texte_erreur_os(erreur));
    }
    const int drapeaux = ::fcntl(ecoute, F_GETFL);
    if (drapeaux < 0 || ::fcntl(ecoute, F_SETFL, drapeaux | O_NONBLOCK) != 0) {
        const int erreur = errno;
        ::close(ecoute);
        return std::unexpected("Configuration socket impossible : " + plateforme::texte_erreur_os(erreur));
    }

    const std::string ip = detecter_ipv4_lan();
    const std::uint16_t port_lie = ntohs(locale.sin_port);
    modifier_etat(wifi, [&](EtatHoteWifi& etat) {
        etat.ip = ip;
        etat.port = port_lie;
    });

    auto contexte =
        std::make_shared<const ContexteHttp>(ContexteHttp{wifi, std::move(routes), std::move(statiques)});
    wifi.actif->store(true);
    if (auto lancee = lancer_connexions_wifi(ecoute, contexte, wifi.actif, PresenceFilHote(wifi.actif));
        !lancee) {
        wifi.actif->store(false);
        ::close(ecoute);
        return std::unexpected(lancee.error());
    }
    // Discovery is optional: when UDP 47821 is taken the host still serves by its address.
    demarrer_repondeur_wifi(wifi);

    return statut_actif();
}

SourcesStatiques sources_embarquees(const FichiersEmbarques& fichiers) {
    SourcesStatiques sources;
    // The embedded value lives as long as the process, like the threads that read it.
    // One decoded copy of each embedded file, shared by every reply that sends it: without it each
    // reply held its own, and readers trickling the largest file from every place of the host held
    // hundreds of megabytes. Bounded by the embedded set: keyed by the file that answered.
    struct Decodes {
        std::mutex verrou;
        std::map<std::string, std::shared_ptr<const std::string>, std::less<>> par_cle;
    };
    sources.resoudre = [f = &fichiers, decodes = std::make_shared<Decodes>()](
                           std::string_view chemin) -> std::optional<FichierStatique> {
        auto resolu = resoudre_fichier_embarque(*f, chemin);
        if (!resolu) return std::nullopt;
        std::lock_guard garde(decodes->verrou);
        auto& octets = decodes->par_cle[resolu->cle];
        if (!octets)
            octets = std::make_shared<const std::string>(resolu->octets.begin(), resolu->octets.end());
        return FichierStatique{octets, std::move(resolu->type_contenu)};
    };
    return sources;
}

void enregistrer_commandes_serveur(TableCommandes& table) {
    table.ajouter(DefinitionCommande{
        .nom = "demarrer_serveur_wifi",
        .arguments = {{"port", TypeArgument::u16}, {"snapshotJson", TypeArgument::texte}},
        .mode = ModeExecution::fil_principal,
        .corps =
            [](const ArgumentsLus& args, ContexteCommande& c) {
                return demarrer_serveur_wifi(c.wifi, args.u16("port"), args.texte("snapshotJson"),
                                             sources_embarquees(c.fichiers));
            },
    });
}

}  // namespace zorvel
