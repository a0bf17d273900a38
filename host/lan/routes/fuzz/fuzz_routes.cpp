// libFuzzer targets: arbitrary bodies sent to one family of the collaborators' routes, through the
// same dispatch as the network (bounded reader, state lock, route), against a seeded host state.
// Built once per family (FAMILLE_ROUTES); the first byte of an input picks the route or caller
// within the family, the rest is the body (or the query, or the token).
// Checks, besides the sanitizers': every reply is a JSON object with a known status, no reply ever
// carries a PIN or password hash, writes land only in the owner's tables, and the host still serves.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/champs.hpp"
#include "json/lecture_bornee.hpp"
#include "lan/commandes_wifi.hpp"
#include "lan/http/routes.hpp"
#include "lan/snapshot.hpp"

#define FAMILLE_CONNEXION 1
#define FAMILLE_MUTATION 2
#define FAMILLE_REJOINDRE 3
#define FAMILLE_RECONNEXION 4

namespace {

using namespace zorvel;
using nlohmann::json;

void verifier(bool condition) {
    if (!condition) std::abort();
}

const json SNAPSHOT = json::parse(R"({
  "app_nom": "ZORVEL", "identifiant_paquet": "com.zorvel.fuzz",
  "structure": {"nomOrganisme": "Club"},
  "comptes": [
    {"id": "c1", "identifiant": "awa", "role": "gestionnaire", "actif": true, "sel_hex": "00ff",
     "pin_hash_hex": "SECRET-PIN-AWA", "mot_de_passe_hash_hex": "SECRET-MDP-AWA", "reconnect_secret": "r1"},
    {"id": "c2", "identifiant": "bakary", "role": "operateur", "actif": true, "sel_hex": "00ee",
     "pin_hash_hex": "SECRET-PIN-BAKARY", "premier_acces": true},
    {"id": "c3", "identifiant": "coumba", "role": "lecteur", "actif": true, "pin_hash_hex": "SECRET-PIN-COUMBA"},
    {"id": "c4", "identifiant": "dieyna", "actif": true, "express_wifi": true, "pin_hash_hex": "SECRET-PIN-DIEYNA"},
    {"id": "c5", "identifiant": "eve", "actif": false, "pin_hash_hex": "SECRET-PIN-EVE"}
  ],
  "invitations": [
    {"code": "111111", "collaborateur_id": "c2", "statut": "active"},
    {"code": "222222", "collaborateur_id": "c4", "statut": "active", "express": true},
    {"code": "333333", "identifiant": "AWA", "statut": "consommee"},
    {"code": "444444", "collaborateur_id": "c5", "statut": "active", "expire_le_ms": 1}
  ],
  "tables": {"membres_farnolt": [{"id": "m1", "nom": "Diallo", "op_uuid": "o-m1", "version_enregistrement": 3},
                                 {"id": 7}],
             "evenements_farnolt": []},
  "tombstones": [{"id": "m9", "table": "membres_farnolt"}]
})");

const char* const SECRETS[] = {"SECRET-PIN", "SECRET-MDP"};

struct Graine {
    EtatHoteWifi etat;
    std::string jetons[3];  ///< gestionnaire, operateur, lecteur
};

WifiRuntime& runtime() {
    static WifiRuntime rt = creer_wifi_runtime();
    return rt;
}

ReponseWifi appeler(WifiRuntime& rt, std::string methode, std::string cible, std::string corps,
                    std::string jeton = {}) {
    RequeteWifi r;
    r.methode = std::move(methode);
    const auto q = cible.find('?');
    r.chemin_requete = cible.substr(0, q);
    if (q != std::string::npos) r.chaine_requete = cible.substr(q + 1);
    r.corps = std::move(corps);
    r.jeton_porteur = std::move(jeton);
    r.adresse_pair = "10.47.0.2";
    static const ContexteHttp contexte{rt, table_routes_wifi(), {}};
    return repondre_requete_wifi(r, contexte);
}

/// The seeded state, made once: the snapshot, three logged-in devices and a pending express request.
const Graine& graine() {
    static const Graine g = [] {
        auto& rt = runtime();
        appliquer_snapshot(rt.etat_hote->etat, SNAPSHOT);
        Graine g;
        // The three log-ins: a password from a device that numbers its changes, a first access that
        // sets new credentials, a plain PIN.
        const char* connexions[] = {
            R"({"identifiant":"awa","pin_hash_hex":"SECRET-PIN-AWA","mot_de_passe_hash_hex":"SECRET-MDP-AWA",)"
            R"("appareil":"0123456789abcdef0123456789abcdef"})",
            R"({"identifiant":"bakary","pin_hash_hex":"SECRET-PIN-BAKARY","nouveau_sel_hex":"a",)"
            R"("nouveau_pin_hash_hex":"SECRET-PIN-N","nouveau_mdp_hash_hex":"SECRET-MDP-N"})",
            R"({"identifiant":"coumba","pin_hash_hex":"SECRET-PIN-COUMBA"})",
        };
        for (int i = 0; i < 3; ++i) {
            const auto r = appeler(rt, "POST", "/api/wifi/login", connexions[i]);
            verifier(r.statut == 200);
            g.jetons[i] = json::parse(r.corps)["token"];
        }
        verifier(appeler(rt, "POST", "/api/wifi/rejoindre", R"({"code":"222222"})").statut == 200);
        g.etat = rt.etat_hote->etat;
        return g;
    }();
    return g;
}

void verifier_reponse(const ReponseWifi& r) {
    switch (r.statut) {
        case 200:
        case 400:
        case 401:
        case 403:
        case 404:
        case 409:
        case 429:
            break;
        default:
            std::abort();
    }
    const std::string corps = corps_entier(r);
    const auto lu = lire_json_borne(corps);
    verifier(lu.has_value() && lu->is_object());
    for (const char* secret : SECRETS) verifier(corps.find(secret) == std::string::npos);
    if (r.statut == 429) verifier(r.reessayer_apres_s.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No state file: the disk is not what is fuzzed, and a write per input would slow it down.
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    graine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const Graine& g = graine();
    auto& rt = runtime();
    rt.etat_hote->etat = g.etat;
    const std::uint8_t choix = donnees[0];
    std::string reste(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    const auto revision = g.etat.revision;

#if FAMILLE_ROUTES == FAMILLE_CONNEXION
    if (choix & 1)
        verifier_reponse(appeler(rt, "GET", "/api/wifi/salt?" + reste, {}));
    else
        verifier_reponse(appeler(rt, "POST", "/api/wifi/login", reste));
#elif FAMILLE_ROUTES == FAMILLE_MUTATION
    const auto& jeton = g.jetons[choix % 3];
    verifier_reponse(appeler(rt, "POST", "/api/wifi/mutate", reste, jeton));
    const auto& etat = rt.etat_hote->etat;
    for (const auto& entree : etat.mutations.entrees()) {
        const auto table = lire_texte(entree->valeur, "table");
        verifier(table == "membres_farnolt" || table == "evenements_farnolt");
    }
    verifier(etat.tables.size() == 2);
    // The copy is still whole: the device's next snapshot reads as JSON.
    const auto snapshot = appeler(rt, "GET", "/api/wifi/snapshot", {}, jeton);
    verifier(snapshot.statut == 200);
    verifier_reponse(snapshot);
#elif FAMILLE_ROUTES == FAMILLE_REJOINDRE
    if (choix & 1)
        verifier_reponse(appeler(rt, "GET", "/api/wifi/statut-demande?" + reste, {}));
    else
        verifier_reponse(appeler(rt, "POST", "/api/wifi/rejoindre", reste));
#elif FAMILLE_ROUTES == FAMILLE_RECONNEXION
    if (choix & 1)
        verifier_reponse(appeler(rt, "POST", "/api/wifi/logout", {}, reste));
    else
        verifier_reponse(appeler(rt, "POST", "/api/wifi/reconnexion", reste));
#else
#error "FAMILLE_ROUTES names no family"
#endif
    // Whatever came, the host still answers and never goes back in revisions.
    verifier(rt.etat_hote->etat.revision >= revision);
    verifier(appeler(rt, "GET", "/api/wifi/info", {}).statut == 200);
    return 0;
}
