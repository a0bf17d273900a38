#pragma once
// Calls the collaborators' routes as the connection layer does: through the host's route table,
// under the state lock, with an injected clock and a private LOCALAPPDATA.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lan/http/routes.hpp"
#include "lan/tests/outils.hpp"

namespace zorvel::test {

struct Reponse {
    int statut = 0;
    nlohmann::json corps;
    std::optional<unsigned> reessayer_apres_s;
};

class RoutesTest : public HoteWifiTest {
protected:
    /// The request a device at `adresse` sends.
    RequeteWifi requete(const std::string& methode, const std::string& cible,
                        const nlohmann::json& corps = nullptr, const std::string& jeton = "") const {
        RequeteWifi r;
        r.methode = methode;
        r.adresse_pair = adresse;
        const auto q = cible.find('?');
        r.chemin_requete = cible.substr(0, q);
        r.chaine_requete = q == std::string::npos ? "" : cible.substr(q + 1);
        r.jeton_porteur = jeton;
        if (!corps.is_null()) r.corps = corps.dump();
        return r;
    }

    Reponse appeler(const std::string& methode, const std::string& cible,
                    const nlohmann::json& corps = nullptr, const std::string& jeton = "") {
        const ContexteHttp contexte{rt, table_routes_wifi(), {}};
        const ReponseWifi r = repondre_requete_wifi(requete(methode, cible, corps, jeton), contexte);
        EXPECT_EQ(r.type_contenu, TYPE_JSON) << cible;
        return Reponse{r.statut, nlohmann::json::parse(corps_entier(r)), r.reessayer_apres_s};
    }

    /// An active account whose PIN hash is "pin-<identifiant>" and without a password.
    static nlohmann::json compte(const std::string& id, const std::string& identifiant,
                                 const std::string& role = "gestionnaire") {
        return {{"id", id},
                {"identifiant", identifiant},
                {"nom_complet", "Nom " + identifiant},
                {"role", role},
                {"actif", true},
                {"sel_hex", "00112233445566778899aabbccddeeff"},
                {"pin_hash_hex", "pin-" + identifiant},
                {"reconnect_secret", std::string(64, 'c')}};
    }

    /// Logs `identifiant` in with its PIN hash; the session token.
    std::string connecter(const std::string& identifiant) {
        const auto r = appeler("POST", "/api/wifi/login",
                               {{"identifiant", identifiant}, {"pin_hash_hex", "pin-" + identifiant}});
        EXPECT_EQ(r.statut, 200) << r.corps.dump();
        return r.corps.value("token", "");
    }

    void avancer(std::int64_t ms) { maintenant += ms; }

    /// The peer address of the requests `appeler` makes.
    std::string adresse = "10.47.0.2";
};

}  // namespace zorvel::test
