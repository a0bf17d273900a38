#pragma once
// The records a device works on, for the tests of the snapshot and mutation routes: two members at
// version 3, an empty table of events, and three accounts (manager, operator, reader).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "lan/routes/tests/outils_routes.hpp"

namespace zorvel::test {

inline const std::string TABLE = "membres_farnolt";

class Donnees : public RoutesTest {
protected:
    using json = nlohmann::json;

    void SetUp() override {
        RoutesTest::SetUp();
        etat().comptes = {compte("c1", "awa"), compte("c2", "bakary", "operateur"),
                          compte("c3", "coumba", "lecteur")};
        etat().tables[TABLE] = json::array({{{"id", "m1"},
                                             {"nom", "Diallo"},
                                             {"version_enregistrement", 3},
                                             {"cree_le", "2026-01-02T00:00:00.000Z"}},
                                            {{"id", "m2"}, {"nom", "Sow"}, {"version_enregistrement", 3}}});
        etat().tables["evenements_farnolt"] = json::array();
        jeton = connecter("awa");
    }

    Reponse muter(json corps, const std::string& avec = "") {
        return appeler("POST", "/api/wifi/mutate", corps, avec.empty() ? jeton : avec);
    }
    /// A write whose body is these very bytes, JSON or not.
    Reponse muter_brut(std::string octets) {
        RequeteWifi r = requete("POST", "/api/wifi/mutate", nullptr, jeton);
        r.corps = std::move(octets);
        const ContexteHttp contexte{rt, table_routes_wifi(), {}};
        const ReponseWifi reponse = repondre_requete_wifi(r, contexte);
        return Reponse{reponse.statut, json::parse(corps_entier(reponse)), reponse.reessayer_apres_s};
    }
    static json upsert(const std::string& op, const std::string& id, json base = nullptr,
                       bool force = false) {
        json corps = {
            {"type", "upsert"}, {"table", TABLE}, {"op_uuid", op}, {"record", {{"id", id}, {"nom", op}}}};
        if (!base.is_null()) corps["base_version"] = base;
        if (force) corps["force"] = true;
        return corps;
    }
    static json suppression(const std::string& op, const std::string& id, json base = nullptr) {
        json corps = {{"type", "delete"}, {"table", TABLE}, {"op_uuid", op}, {"id", id}};
        if (!base.is_null()) corps["base_version"] = base;
        return corps;
    }
    /// Logs `identifiant` in from the device `appareil`; the reply.
    Reponse connecter_depuis(const std::string& identifiant, const json& appareil) {
        return appeler(
            "POST", "/api/wifi/login",
            {{"identifiant", identifiant}, {"pin_hash_hex", "pin-" + identifiant}, {"appareil", appareil}});
    }
    /// Logs awa in from the device `appareil`: the changes that follow come from it.
    void ecrire_depuis(const std::string& appareil) {
        const auto r = connecter_depuis("awa", appareil);
        ASSERT_EQ(r.statut, 200) << r.corps.dump();
        jeton = r.corps["token"];
    }
    /// The host's row of `id`, null when it holds none.
    json ligne(const std::string& id) { return etat().tables.at(TABLE).trouver(id).value_or(json()); }

    std::string jeton;
};

// Suites named after the threat they defend against.
class EcritureObsolete : public Donnees {};    // a write based on a version someone else replaced
class Rejeu : public Donnees {};               // the same operation sent again
class EcritureHorsDroits : public Donnees {};  // a table or a right the device does not have

}  // namespace zorvel::test
