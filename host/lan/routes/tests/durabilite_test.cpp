// What the host tells a device it saved is on disk, and what it could not save it forgets: writes
// that fail, the host's own changes across a restart, replay of the pending log, sessions at a start.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "lan/commandes_wifi.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/routes/tests/outils_routes.hpp"
#include "lan/snapshot.hpp"

namespace zorvel::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string TABLE = "membres_farnolt";

class Durabilite : public RoutesTest {
protected:
    void SetUp() override {
        RoutesTest::SetUp();
        pousser(snapshot());
        jeton = connecter("awa");
    }

    json snapshot() const {
        return {{"comptes", {compte("c1", "awa"), compte("c2", "bakary", "operateur")}},
                {"tables", {{TABLE, {{{"id", "m1"}, {"nom", "Diallo"}, {"version_enregistrement", 1}}}}}},
                {"tombstones", json::array()}};
    }
    void pousser(const json& s) { ASSERT_TRUE(maj_snapshot_wifi(rt, s.dump()).has_value()); }

    Reponse upsert(const std::string& op, const std::string& nom, const std::string& id = "m1") {
        return appeler(
            "POST", "/api/wifi/mutate",
            {{"type", "upsert"}, {"table", TABLE}, {"op_uuid", op}, {"record", {{"id", id}, {"nom", nom}}}},
            jeton);
    }
    Reponse suppression(const std::string& op, const std::string& id) {
        return appeler("POST", "/api/wifi/mutate",
                       {{"type", "delete"}, {"table", TABLE}, {"op_uuid", op}, {"id", id}}, jeton);
    }

    /// No file of the process may grow any more, whoever it runs as: every write of the state fails
    /// as on a full disk, while what is on disk still reads.
    void casser_le_disque() {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &limite_);
        rlimit zero = limite_;
        zero.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &zero), 0);
    }
    void reparer_le_disque() { ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite_), 0); }
    void TearDown() override {
        if (limite_.rlim_max != 0) reparer_le_disque();
        RoutesTest::TearDown();
    }

    /// A new process on the same folder, started with `s`.
    WifiRuntime redemarrer(const json& s) {
        auto nouveau = creer_wifi_runtime();
        std::unique_lock garde(nouveau.etat_hote->verrou);
        const auto ticket = appliquer_snapshot_et_relire(nouveau.etat_hote->etat, s);
        garde.unlock();
        EXPECT_TRUE(ticket.has_value());
        EXPECT_TRUE(attendre_etat_wifi(ticket.value_or(0)));
        return nouveau;
    }

    std::string jeton;
    rlimit limite_{};
};

TEST_F(Durabilite, UneEcritureQuiNePeutEtreEnregistreeNEstNiAcquitteeNiGardee) {
    ASSERT_EQ(upsert("op-1", "avant").statut, 200);
    const auto revision = etat().revision;
    casser_le_disque();

    auto r = upsert("op-2", "perdu");
    EXPECT_EQ(r.statut, 503);
    EXPECT_EQ(r.corps["ok"], false);
    EXPECT_EQ(r.corps["erreur"],
              "Enregistrement impossible sur le poste du patron : File too large (os error 27)");
    EXPECT_EQ(etat().tables.at(TABLE).trouver("m1")->at("nom"), "avant") << "not kept in memory either";
    EXPECT_EQ(etat().mutations.size(), 1u);
    EXPECT_EQ(etat().applied_op_uuids, std::vector<std::string>{"op-1"});
    EXPECT_GE(etat().revision, revision) << "revisions never go back";
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).corps["tables"][TABLE][0]["nom"], "avant");
    EXPECT_EQ(suppression("op-3", "m1").statut, 503);
    EXPECT_TRUE(etat().tables.at(TABLE).trouver("m1").has_value());

    // A confirmation whose write fails removes nothing: the pending write is handed over again.
    const auto tirage = json::parse(tirer_mutations_wifi(rt)->value());
    ASSERT_EQ(tirage["mutations"].size(), 1u);
    const auto confirmation = confirmer_mutations_wifi(rt, tirage["jusqua"], 0, 0);
    ASSERT_FALSE(confirmation.has_value());
    EXPECT_TRUE(confirmation.error().starts_with("Enregistrement impossible sur le poste du patron : "))
        << confirmation.error();
    EXPECT_EQ(etat().mutations.size(), 1u);
    EXPECT_EQ(json::parse(tirer_mutations_wifi(rt)->value())["mutations"], tirage["mutations"]);

    // Once the disk is back, the same operation goes through (it was never applied), and is pulled.
    reparer_le_disque();
    r = upsert("op-2", "enfin");
    EXPECT_EQ(r.statut, 200);
    EXPECT_FALSE(r.corps.contains("idempotent"));
    const auto tire = json::parse(tirer_mutations_wifi(rt)->value());
    ASSERT_EQ(tire["mutations"].size(), 2u);
    EXPECT_EQ(tire["mutations"][1]["record"]["nom"], "enfin");
    ASSERT_TRUE(confirmer_mutations_wifi(rt, tire["jusqua"], 0, 0).has_value());
    EXPECT_EQ(redemarrer(snapshot()).etat_hote->etat.mutations.size(), 0u)
        << "confirmed: not handed over again";
}

TEST_F(Durabilite, UneConnexionQuiNePeutEtreEnregistreeNOuvreAucuneSession) {
    casser_le_disque();
    const auto r =
        appeler("POST", "/api/wifi/login", {{"identifiant", "bakary"}, {"pin_hash_hex", "pin-bakary"}});
    EXPECT_EQ(r.statut, 503);
    EXPECT_EQ(etat().sessions.size(), 1u) << "only the session opened before";
    // A revocation stays in memory even when it cannot be saved.
    EXPECT_FALSE(revoquer_session_wifi(rt, jeton).has_value());
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).statut, 401);
}

// What the host changes itself (a first access, a used invitation, an express device's secret) is
// kept across a crash until the owner has pulled it.
TEST_F(Durabilite, LesChangementsDeLHoteSurviventAuRedemarrage) {
    json s = snapshot();
    s["comptes"][1]["premier_acces"] = true;
    s["comptes"][1]["express_wifi"] = true;
    s["comptes"].push_back(compte("c3", "coumba"));
    s["comptes"][2].erase("reconnect_secret");
    s["comptes"][2]["express_wifi"] = true;
    s["invitations"] = {
        {{"code", "111111"}, {"collaborateur_id", "c2"}, {"statut", "active"}},
        {{"code", "222222"}, {"collaborateur_id", "c3"}, {"statut", "active"}, {"express", true}}};
    pousser(s);
    ASSERT_EQ(appeler("POST", "/api/wifi/login",
                      {{"identifiant", "bakary"},
                       {"pin_hash_hex", "pin-bakary"},
                       {"code_invite", "111111"},
                       {"nouveau_sel_hex", "sel-neuf"},
                       {"nouveau_pin_hash_hex", "pin-neuf"},
                       {"nouveau_mdp_hash_hex", "mdp-neuf"}})
                  .statut,
              200);
    const auto demande = appeler("POST", "/api/wifi/rejoindre", {{"code", "222222"}}).corps["demande_id"];
    ASSERT_TRUE(decider_demande_wifi(rt, demande, true).has_value());
    const auto secret = etat().comptes[2]["reconnect_secret"].get<std::string>();

    auto apres = redemarrer(s);  // the owner's snapshot still holds the old values
    const ContexteHttp contexte{apres, table_routes_wifi(), {}};
    const auto appeler_apres = [&](const std::string& chemin, const json& corps) {
        RequeteWifi r;
        r.methode = "POST";
        r.chemin_requete = chemin;
        r.corps = corps.dump();
        r.adresse_pair = adresse;
        const auto reponse = repondre_requete_wifi(r, contexte);
        return Reponse{reponse.statut, json::parse(corps_entier(reponse)), {}};
    };
    auto r = appeler_apres(
        "/api/wifi/login",
        {{"identifiant", "bakary"}, {"pin_hash_hex", "pin-neuf"}, {"mot_de_passe_hash_hex", "mdp-neuf"}});
    EXPECT_EQ(r.statut, 200) << r.corps.dump();
    EXPECT_EQ(
        appeler_apres("/api/wifi/login", {{"identifiant", "bakary"}, {"pin_hash_hex", "pin-bakary"}}).statut,
        401)
        << "the temporary PIN no longer works";
    r = appeler_apres("/api/wifi/rejoindre", {{"code", "111111"}});
    EXPECT_EQ(r.corps["erreur"], "Cette invitation a déjà été utilisée.");
    r = appeler_apres("/api/wifi/reconnexion", {{"identifiant", "coumba"}, {"reconnect_secret", secret}});
    EXPECT_EQ(r.statut, 200) << r.corps.dump();
    // And the owner still receives them at its next pull.
    const auto tirage = json::parse(tirer_mutations_wifi(apres)->value());
    EXPECT_EQ(tirage["comptes_maj"][1]["pin_hash_hex"], "pin-neuf");
    EXPECT_EQ(tirage["comptes_maj"][2]["reconnect_secret"], secret);
    EXPECT_EQ(tirage["invitations_maj"][0]["statut"], "consommee");
}

// Replayed after a restart, the pending log rebuilds rows and tombstones as the route left them,
// and never brings back a table the owner stopped sharing.
TEST_F(Durabilite, LeRejeuReconstruitLesTombstonesSansRecreerDeTable) {
    json s = snapshot();
    s["tables"][TABLE].push_back({{"id", "m2"}, {"nom", "Sow"}});
    s["tables"]["evenements_farnolt"] = {{{"id", "e1"}}};
    s["tombstones"] = {{{"deleted_at", "2026-01-01T00:00:00.000Z"}, {"id", "m3"}, {"table", TABLE}}};
    pousser(s);
    maintenant = 1'772'874'301'042;  // 2026-03-07T09:05:01.042Z
    jeton = connecter("awa");
    ASSERT_EQ(suppression("op-1", "m2").statut, 200);
    ASSERT_EQ(upsert("op-2", "revenu", "m3").statut, 200);  // lifts the owner's old tombstone of m3
    ASSERT_EQ(appeler("POST", "/api/wifi/mutate",
                      {{"type", "upsert"},
                       {"table", "evenements_farnolt"},
                       {"op_uuid", "op-3"},
                       {"record", {{"id", "e2"}}}},
                      jeton)
                  .statut,
              200);
    const auto tombstones_avant = etat().tombstones;

    maintenant += 3'600'000;  // an hour later, after a crash, the owner starts again with its old data
    json ancien = s;
    ancien["tables"].erase("evenements_farnolt");  // and no longer shares that table
    const auto apres = redemarrer(ancien);
    const auto& e = apres.etat_hote->etat;
    EXPECT_EQ(e.tombstones, tombstones_avant) << "exactly as before the crash, times included";
    EXPECT_FALSE(e.tables.at(TABLE).trouver("m2").has_value());
    EXPECT_EQ(e.tables.at(TABLE).trouver("m3")->at("nom"), "revenu");
    EXPECT_FALSE(e.tables.contains("evenements_farnolt"));
    EXPECT_EQ(e.mutations.size(), 3u) << "the owner still receives every pending write";

    // A start counts as activity: a device that polled just before the crash goes on.
    ASSERT_EQ(e.sessions.size(), 1u);
    EXPECT_EQ(e.sessions[0]["derniere_activite_ms"], maintenant);
}

// The owner's application crashed between its pull and its confirmation: after the restart the
// pull hands over again what was not confirmed, under the same numbers; numbers go on above them;
// and each device's highest change number came back with its line, so a resend is still recognised.
TEST_F(Durabilite, RedemarrageAvecDesEntreesNonConfirmees) {
    const std::string appareil(32, 'a');
    auto r = appeler("POST", "/api/wifi/login",
                     {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}, {"appareil", appareil}});
    jeton = r.corps["token"];
    for (int seq = 1; seq <= 3; ++seq) {
        json corps = {{"type", "upsert"},
                      {"table", TABLE},
                      {"op_uuid", "op-" + std::to_string(seq)},
                      {"record", {{"id", "m" + std::to_string(seq)}}},
                      {"seq", seq}};
        ASSERT_EQ(appeler("POST", "/api/wifi/mutate", corps, jeton).statut, 200);
    }
    const auto tirage = json::parse(tirer_mutations_wifi(rt)->value());
    ASSERT_EQ(tirage["jusqua"], 3);
    ASSERT_TRUE(confirmer_mutations_wifi(rt, 1, 0, 0).has_value());  // the first transaction committed

    rt = redemarrer(snapshot());
    const auto encore = json::parse(tirer_mutations_wifi(rt)->value());
    EXPECT_EQ(encore["mutations"], json(std::vector<json>{tirage["mutations"][1], tirage["mutations"][2]}));
    EXPECT_EQ(etat().appareils.sequence("c1", appareil), 3u);
    // The op_uuids applied under the last numbers came back too: the very change is a resend, another
    // one under its number is told to take a new number.
    json renvoi = {
        {"type", "upsert"}, {"table", TABLE}, {"op_uuid", "op-2"}, {"record", {{"id", "m2"}}}, {"seq", 2}};
    EXPECT_EQ(appeler("POST", "/api/wifi/mutate", renvoi, jeton).corps["idempotent"], true);
    renvoi["op_uuid"] = "op-autre";
    renvoi["record"]["id"] = "m9";
    const auto pris = appeler("POST", "/api/wifi/mutate", renvoi, jeton);
    EXPECT_EQ(pris.statut, 409);
    EXPECT_EQ(pris.corps["seq_appareil"], 3);
    renvoi["seq"] = 4;
    ASSERT_EQ(appeler("POST", "/api/wifi/mutate", renvoi, jeton).statut, 200);
    EXPECT_EQ(etat().mutations.back()["numero"], 4);
}

// A write that fails after the owner confirmed earlier ones, before its next snapshot: the host's
// copy is rebuilt from the disk without the failed write, but with the confirmed ones, which the
// owner holds.
TEST_F(Durabilite, UnEchecDEcritureGardeCeQueLeProprietaireAConfirme) {
    ASSERT_EQ(upsert("op-1", "confirmee").statut, 200);
    const auto tirage = json::parse(tirer_mutations_wifi(rt)->value());
    ASSERT_TRUE(confirmer_mutations_wifi(rt, tirage["jusqua"], 0, 0).has_value());
    casser_le_disque();
    ASSERT_EQ(upsert("op-2", "perdue").statut, 503);
    EXPECT_EQ(etat().tables.at(TABLE).trouver("m1")->at("nom"), "confirmee");
    EXPECT_TRUE(etat().mutations.empty());
}

}  // namespace
}  // namespace zorvel::test
