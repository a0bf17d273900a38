#include "lan/http/routes.hpp"

#include <mutex>
#include <stdexcept>
#include <utility>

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

ReponseWifi repondre_requete_wifi(const RequeteWifi& requete, const ContexteHttp& contexte) {
    if (requete.methode == "OPTIONS") return reponse_http(204, TYPE_TEXTE, {});

    if (contexte.routes) {
        if (const RouteEnregistree* entree =
                contexte.routes->trouver(requete.methode, requete.chemin_requete)) {
            WifiRuntime wifi = contexte.wifi;
            ReponseWifi reponse;
            try {
                if (entree->engagement == EngagementRoute::en_place) {
                    std::lock_guard garde(wifi.etat_hote->verrou);
                    reponse = entree->route(requete, wifi.etat_hote->etat);
                } else {
                    reponse =
                        modifier_etat(wifi, [&](EtatHoteWifi& etat) { return entree->route(requete, etat); });
                }
            } catch (...) {
                // The state was left as it was; the peer learns only that the host failed.
                return reponse_erreur(500, ERREUR_INTERNE_WIFI);
            }
            // Outside the lock: other devices go on while this change reaches the disk.
            attendre_etat_wifi(reponse.ecriture_etat);
            return reponse;
        }
    }

    if (requete.methode == "GET" || requete.methode == "HEAD")
        return servir_front_wifi(contexte.statiques, requete.chemin_requete, requete.methode == "HEAD");

    return reponse_http(405, TYPE_TEXTE, "Method Not Allowed");
}

}  // namespace zorvel
