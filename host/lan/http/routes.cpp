#include "lan/http/routes.hpp"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "json/lecture_bornee.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/routes/collaborateurs.hpp"

namespace zorvel {

void TableRoutes::ajouter(std::string methode, std::string chemin, RouteWifi route,
                          EngagementRoute engagement) {
    if (!route) throw std::invalid_argument("route sans corps : " + methode + " " + chemin);
    std::string cle = methode + " " + chemin;
    if (routes_.contains(cle)) throw std::invalid_argument("route en double : " + cle);
    routes_.emplace(std::move(cle), RouteEnregistree{std::move(route), engagement});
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

std::expected<nlohmann::json, ReponseWifi> lire_corps_route(std::string_view corps) {
    auto valeur = lire_json_borne(corps);
    if (valeur) return std::move(*valeur);
    if (valeur.error().nature == ErreurJson::Nature::trop_profond)
        return std::unexpected(reponse_erreur(400, CORPS_TROP_IMBRIQUE));
    return nlohmann::json::object();
}

ReponseWifi repondre_requete_wifi(const RequeteWifi& requete, const ContexteHttp& contexte) {
    if (requete.methode == "OPTIONS") return reponse_http(204, TYPE_TEXTE, {});

    if (contexte.routes) {
        if (const RouteEnregistree* entree =
                contexte.routes->trouver(requete.methode, requete.chemin_requete)) {
            // Read before the lock: a body of up to 4 MiB from anyone on the network must not hold
            // every other device back while it is parsed.
            nlohmann::json corps = nlohmann::json::object();
            if (requete.methode == "POST") {
                auto lu = lire_corps_route(requete.corps);
                if (!lu) return std::move(lu.error());
                corps = std::move(*lu);
            }
            WifiRuntime wifi = contexte.wifi;
            ReponseWifi reponse;
            try {
                const TravailEtatWifi travail = entree->route(requete, std::move(corps));
                if (entree->engagement == EngagementRoute::en_place) {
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
            // Outside the lock: other devices go on while this change reaches the disk. A change that
            // could not be saved is not acknowledged, nor kept in memory.
            if (auto echec = confirmer_ecriture_wifi(wifi, reponse.ecriture_etat))
                return reponse_erreur(503, *echec);
            return reponse;
        }
    }

    if (requete.methode == "GET" || requete.methode == "HEAD")
        return servir_front_wifi(contexte.statiques, requete.chemin_requete, requete.methode == "HEAD");

    return reponse_http(405, TYPE_TEXTE, "Method Not Allowed");
}

}  // namespace zorvel
