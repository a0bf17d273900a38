#include "lan/http/routes.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "json/lecture_bornee.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/routes/collaborateurs.hpp"

namespace zorvel {

void TableRoutes::ajouter(std::string methode, std::string chemin, RouteWifi route, OptionsRoute options) {
    if (!route) throw std::invalid_argument("route sans corps : " + methode + " " + chemin);
    std::string cle = methode + " " + chemin;
    if (routes_.contains(cle)) throw std::invalid_argument("route en double : " + cle);
    routes_.emplace(std::move(cle), RouteEnregistree{std::move(route), std::move(options)});
}

const RouteEnregistree* TableRoutes::trouver(std::string_view methode, std::string_view chemin) const {
    std::string cle;
    cle.reserve(methode.size() + 1 + chemin.size());
    cle.append(methode).append(" ").append(chemin);
    const auto it = routes_.find(cle);
    return it == routes_.end() ? nullptr : &it->second;
}

const std::shared_ptr<const TableRoutes>& table_routes_wifi() {
    static const std::shared_ptr<const TableRoutes> table = [] {
        auto t = std::make_shared<TableRoutes>();
        // Route groups register here: sessions and authentication, snapshot and mutations, joining.
        enregistrer_routes_collaborateurs(*t);
        return std::shared_ptr<const TableRoutes>(std::move(t));
    }();
    return table;
}

std::expected<nlohmann::json, ReponseWifi> lire_corps_route(std::string_view corps,
                                                            std::string_view refus_non_json) {
    auto valeur = lire_json_borne(corps);
    if (valeur) return std::move(*valeur);
    if (valeur.error().nature == ErreurJson::Nature::trop_profond)
        return std::unexpected(reponse_erreur(400, CORPS_TROP_IMBRIQUE));
    if (!refus_non_json.empty()) return std::unexpected(reponse_erreur(400, refus_non_json));
    return nlohmann::json::object();
}

namespace {

/// Only POST routes read a body; the front end, OPTIONS and 405 replies never do.
const RouteEnregistree* route_a_corps(const TableRoutes* routes, const RequeteWifi& tete) {
    if (!routes || tete.methode != "POST") return nullptr;
    const RouteEnregistree* entree = routes->trouver(tete.methode, tete.chemin_requete);
    return entree && entree->options.corps_anonyme > 0 ? entree : nullptr;
}

std::optional<ReponseWifi> verifier_porteur(const OptionsRoute& options, const RequeteWifi& requete,
                                            const WifiRuntime& wifi) {
    if (!options.porteur) return std::nullopt;
    std::lock_guard garde(wifi.etat_hote->verrou);
    return options.porteur(wifi.etat_hote->etat, requete.jeton_porteur);
}

}  // namespace

SuiteCorps planifier_corps(const TableRoutes* routes, const RequeteWifi& tete) {
    if (tete.longueur == 0) return SuiteCorps::aucun;
    const RouteEnregistree* entree = route_a_corps(routes, tete);
    if (!entree) return SuiteCorps::aucun;
    const OptionsRoute& o = entree->options;
    // The length as announced: a body cut to what this host reads would be read as a shorter one,
    // and refused for what its cut end lacks instead of for its size.
    if (tete.longueur_annoncee <= o.corps_anonyme) return SuiteCorps::lire;
    if (o.porteur && tete.longueur_annoncee <= o.corps_porteur) return SuiteCorps::verifier_porteur;
    return SuiteCorps::trop_grand;
}

std::uint64_t taille_max_route(const OptionsRoute& options) {
    return options.porteur ? std::max(options.corps_anonyme, options.corps_porteur) : options.corps_anonyme;
}

ReponseWifi reponse_corps_trop_grand(const OptionsRoute& options) {
    const std::uint64_t limite = taille_max_route(options);
    constexpr std::uint64_t MIO = 1024 * 1024;
    // A device's write names what it may send, so that its screen can say it; the other routes only
    // ever take a few hundred bytes from an honest page.
    const std::string texte = options.porteur ? "Modification trop volumineuse : au plus " +
                                                    std::to_string((limite + MIO - 1) / MIO) + " Mo."
                                              : "Requête refusée : le corps dépasse la taille permise (" +
                                                    std::to_string((limite + 1023) / 1024) + " Kio).";
    return reponse_json(413, nlohmann::json{{"erreur", texte}, {"ok", false}, {"taille_max", limite}});
}

std::optional<ReponseWifi> verifier_porteur_requete(const RequeteWifi& tete, const ContexteHttp& contexte) {
    const RouteEnregistree* entree = route_a_corps(contexte.routes.get(), tete);
    if (!entree) return std::nullopt;
    try {
        return verifier_porteur(entree->options, tete, contexte.wifi);
    } catch (...) {
        return reponse_erreur(500, ERREUR_INTERNE_WIFI);
    }
}

std::optional<ReponseWifi> refuser_sans_travailleur(const RequeteWifi& requete,
                                                    const ContexteHttp& contexte) {
    const RouteEnregistree* entree = route_a_corps(contexte.routes.get(), requete);
    if (!entree || !entree->options.refus_compteurs || entree->options.porteur || !contexte.wifi.etat_hote ||
        requete.corps.size() > limites_http::CORPS_MAX_REFUS_BOUCLE)
        return std::nullopt;
    try {
        auto corps = lire_corps_route(requete.corps);
        if (!corps) return std::nullopt;
        const auto verifier = entree->options.refus_compteurs(requete, *corps);
        // The loop never waits for the lock: a write holding it would hold every connection.
        std::unique_lock garde(contexte.wifi.etat_hote->verrou, std::try_to_lock);
        if (!garde.owns_lock()) return std::nullopt;
        return verifier(contexte.wifi.etat_hote->etat);
    } catch (...) {
        return std::nullopt;  // the worker meets the same failure and answers it
    }
}

void confirmer_reponse_wifi(WifiRuntime& wifi, ReponseWifi& reponse) {
    const TicketEtatWifi ticket = std::exchange(reponse.ecriture_etat, 0);
    // A change that could not be saved is not acknowledged, nor kept in memory.
    if (auto echec = confirmer_ecriture_wifi(wifi, ticket)) reponse = reponse_erreur(503, *echec);
}

ReponseWifi repondre_requete_wifi(const RequeteWifi& requete, const ContexteHttp& contexte) {
    ReponseWifi reponse = preparer_reponse_wifi(requete, contexte);
    WifiRuntime wifi = contexte.wifi;
    confirmer_reponse_wifi(wifi, reponse);
    return reponse;
}

ReponseWifi preparer_reponse_wifi(const RequeteWifi& requete, const ContexteHttp& contexte) {
    if (requete.methode == "OPTIONS") return reponse_http(204, TYPE_TEXTE, {});

    if (contexte.routes) {
        if (const RouteEnregistree* entree =
                contexte.routes->trouver(requete.methode, requete.chemin_requete)) {
            const OptionsRoute& options = entree->options;
            WifiRuntime wifi = contexte.wifi;
            nlohmann::json corps = nlohmann::json::object();
            if (requete.methode == "POST" && options.corps_anonyme > 0) {
                // Who is asking comes first: without a valid session no body byte is parsed.
                try {
                    if (auto refus = verifier_porteur(options, requete, wifi)) return std::move(*refus);
                } catch (...) {
                    return reponse_erreur(500, ERREUR_INTERNE_WIFI);
                }
                if (std::max<std::uint64_t>(requete.corps.size(), requete.longueur_annoncee) >
                    taille_max_route(options))
                    return reponse_corps_trop_grand(options);
                // Read before the lock: parsing must not hold every other device back.
                auto lu = lire_corps_route(requete.corps, options.refus_non_json);
                if (!lu) return std::move(lu.error());
                corps = std::move(*lu);
            }
            ReponseWifi reponse;
            try {
                const TravailEtatWifi travail = entree->route(requete, std::move(corps));
                if (options.engagement == EngagementRoute::en_place) {
                    std::lock_guard garde(wifi.etat_hote->verrou);
                    reponse = travail(wifi.etat_hote->etat);
                    publier_decouverte(*wifi.etat_hote);
                } else {
                    reponse = modifier_etat(wifi, travail);
                    std::lock_guard garde(wifi.etat_hote->verrou);
                    publier_decouverte(*wifi.etat_hote);
                }
                // Outside the lock: other devices go on while the shared bytes are built.
                if (reponse.finir_hors_verrou) {
                    auto finir = std::move(reponse.finir_hors_verrou);
                    finir(reponse);
                }
            } catch (...) {
                // The state was left as it was; the peer learns only that the host failed.
                return reponse_erreur(500, ERREUR_INTERNE_WIFI);
            }
            return reponse;
        }
    }

    if (requete.methode == "GET" || requete.methode == "HEAD")
        return servir_front_wifi(contexte.statiques, requete.chemin_requete, requete.methode == "HEAD");

    return reponse_http(405, TYPE_TEXTE, "Method Not Allowed");
}

}  // namespace zorvel
