#pragma once
// The one place that maps a method and an exact path to an API route of the LAN host, and the
// dispatch of one parsed request: OPTIONS, the API routes, the front end, else 405.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lan/etat.hpp"
#include "lan/http/reponse.hpp"
#include "lan/http/requete.hpp"
#include "lan/http/statique.hpp"

namespace zorvel {

/// The part of a route that runs with the host state locked: it reads and changes the state, and
/// returns its reply as a value; the connection writes it after the lock is released.
using TravailEtatWifi = std::function<ReponseWifi(EtatHoteWifi&)>;

/// An API route. It is called before the lock is taken, with the request and its body already read
/// as JSON ({} for a GET, or a body that is not JSON), and does there all the work that depends on
/// the request alone (reading, trimming, lower-casing, hashing, checking its shape), since anyone on
/// the network may send 4 MiB for it to chew on; the work it returns only reads and changes the
/// state, with what it took from the request. When either part throws, the peer gets a 500 and the
/// state is kept whole as its `EngagementRoute` says.
using RouteWifi = std::function<TravailEtatWifi(const RequeteWifi&, nlohmann::json corps)>;

/// How a route keeps the state whole when it fails.
enum class EngagementRoute {
    /// The route works on a copy of the state, which replaces the state only when the route returns.
    copie,
    /// The route works on the state itself and changes it only after its last refusal, with steps
    /// that leave the state usable if one fails: for routes that must not copy the whole state (the
    /// owner's tables) at every request.
    en_place,
};

/// A bearer-token check run under the state lock before any byte of the body is read or parsed: the
/// refusal to send, or nothing when the session is valid.
using VerificationPorteur = std::function<std::optional<ReponseWifi>(EtatHoteWifi&, std::string_view jeton)>;

/// A refusal decided from the request and the guessing counts alone. Built before the lock from the
/// request and its body, as a route's work is; the check it returns reads the state and changes
/// nothing in it but the counts' own expired entries, and gives the refusal or nothing.
using RefusCompteurs = std::function<std::function<std::optional<ReponseWifi>(EtatHoteWifi&)>(
    const RequeteWifi&, const nlohmann::json& corps)>;

struct OptionsRoute {
    EngagementRoute engagement = EngagementRoute::copie;
    /// Body bytes read from anyone. 0: the route never reads its body, which is left unread and
    /// unparsed whatever its length.
    std::uint64_t corps_anonyme = limites_http::TAILLE_MAX_CORPS_ANONYME;
    /// With `porteur`: body bytes read once the bearer token is known valid.
    std::uint64_t corps_porteur = 0;
    VerificationPorteur porteur;
    /// The refusal the route gives first whatever else the request holds (a guess while its address
    /// or identifier waits): the connection loop gives it itself, without a worker (see
    /// refuser_sans_travailleur). The route's own work must still check the same counts.
    RefusCompteurs refus_compteurs;
    /// When not empty: a body the JSON reader cannot read (an empty one included) gets 400 with this
    /// text, instead of reading as {} and being refused for keys it seems to lack.
    std::string_view refus_non_json;
};

struct RouteEnregistree {
    RouteWifi route;
    OptionsRoute options;
};

class TableRoutes {
public:
    /// Throws std::invalid_argument when the method and path are already taken.
    void ajouter(std::string methode, std::string chemin, RouteWifi route, OptionsRoute options = {});
    /// Exact, case-sensitive match of both; the query takes no part.
    const RouteEnregistree* trouver(std::string_view methode, std::string_view chemin) const;

private:
    /// Keyed by method, one space, path: a method never holds white space, so the key is unambiguous.
    std::map<std::string, RouteEnregistree, std::less<>> routes_;
};

/// The host's API routes; each group of routes registers itself here, beside its own code.
const std::shared_ptr<const TableRoutes>& table_routes_wifi();

/// What every connection thread shares.
struct ContexteHttp {
    WifiRuntime wifi;
    std::shared_ptr<const TableRoutes> routes;
    SourcesStatiques statiques;
};

inline constexpr std::string_view ERREUR_INTERNE_WIFI = "Erreur interne de l'appareil maître.";
inline constexpr std::string_view CORPS_TROP_IMBRIQUE =
    "Requête refusée : le corps JSON dépasse 64 niveaux d'imbrication.";

/// A POST body as the routes read it, through the bounded reader and outside the state lock: a body
/// that is not JSON (an empty one included) reads as {}, or is refused with 400 and `refus_non_json`
/// when that is given; one nested deeper than the reader allows is refused with 400 and
/// CORPS_TROP_IMBRIQUE.
std::expected<nlohmann::json, ReponseWifi> lire_corps_route(std::string_view corps,
                                                            std::string_view refus_non_json = {});

/// What the connection does with a request's body, decided from its head alone.
enum class SuiteCorps {
    aucun,             ///< nothing to read: no body, or one that nobody will use (left unread)
    lire,              ///< read it: within what the route takes from anyone
    verifier_porteur,  ///< larger than that: read it only once the bearer token is checked
    trop_grand,        ///< larger than the route ever takes: refuse (reponse_corps_trop_grand)
};
SuiteCorps planifier_corps(const TableRoutes* routes, const RequeteWifi& tete);

/// The largest body the route takes from anyone who may send it.
std::uint64_t taille_max_route(const OptionsRoute& options);

/// 413 {"erreur": …, "ok": false, "taille_max": bytes}: the body is larger than the route takes.
ReponseWifi reponse_corps_trop_grand(const OptionsRoute& options);

/// The bearer check of the request's route, under the state lock; the refusal, or nothing when the
/// route has no such check or the session is valid.
std::optional<ReponseWifi> verifier_porteur_requete(const RequeteWifi& tete, const ContexteHttp& contexte);

/// The refusal of a request that its route's counts alone refuse (OptionsRoute::refus_compteurs),
/// for the connection loop to send without handing the request to a worker: a flood of guesses from
/// many addresses then costs the workers nothing, and the requests of devices with a session do not
/// queue behind it. The state lock is only tried: when another thread holds it, or the body is one
/// the route refuses for another reason, nothing is returned and the request goes to a worker,
/// which gives the same reply.
std::optional<ReponseWifi> refuser_sans_travailleur(const RequeteWifi& requete, const ContexteHttp& contexte);

/// The reply to one request, first rule that applies: OPTIONS → 204; an API route (its bearer check
/// before its body is looked at, its body within the route's limit, its work under the lock);
/// GET or HEAD → the front end (no lock); anything else → 405. A reply that acknowledges a change
/// is returned once that change is on disk (confirmer_reponse_wifi).
ReponseWifi repondre_requete_wifi(const RequeteWifi& requete, const ContexteHttp& contexte);

/// The same reply, returned as soon as the state lock is released: one that acknowledges a change
/// still carries its `ecriture_etat`, and must go through confirmer_reponse_wifi before it is sent.
ReponseWifi preparer_reponse_wifi(const RequeteWifi& requete, const ContexteHttp& contexte);

/// Without the state lock: waits until the change `reponse` acknowledges is on disk, then leaves it
/// as it is; when that write failed, replaces it with 503 and the reason (the state is rebuilt
/// without the change). Replies that acknowledge nothing are left as they are at once.
void confirmer_reponse_wifi(WifiRuntime& wifi, ReponseWifi& reponse);

}  // namespace zorvel
