// Joining with a code: ordinary and express invitations, expiry, the owner's decision seen by the
// polling device.

#include <gtest/gtest.h>

#include "lan/commandes_wifi.hpp"
#include "lan/routes/tests/outils_routes.hpp"

namespace zorvel::test {
namespace {

using nlohmann::json;

class Rejoindre : public RoutesTest {
protected:
    // The tests index invitations[0] (111111, ordinary, linked by collaborateur_id to c1) and
    // invitations[1] (222222, express, linked by identifiant "BAKARY" in capitals) by this order.
    // Both expire 900 000 ms (15 minutes) after the fixture's clock.
    void SetUp() override {
        RoutesTest::SetUp();
        etat().comptes = {compte("c1", "awa"), compte("c2", "bakary", "operateur")};
        etat().comptes[0]["premier_acces"] = true;
        // Bakary starts without a reconnection secret. The express acceptance test compares the
        // secret it receives with whatever the account holds after acceptance.
        etat().comptes[1].erase("reconnect_secret");
        etat().structure = {{"nomOrganisme", "Club Ndiaye"}};
        etat().tables["membres_farnolt"] = json::array();
        etat().invitations = {
            {{"code", "111111"},
             {"collaborateur_id", "c1"},
             {"statut", "active"},
             {"expire_le_ms", maintenant + 900'000}},
            {{"code", "222222"},
             {"identifiant", "BAKARY"},
             {"statut", "active"},
             {"express", true},
             {"expire_le_ms", maintenant + 900'000}},
        };
    }
    // Sends from the current `adresse`, so tests that switch address also switch which device the
    // host sees.
    Reponse rejoindre(const std::string& code, const std::string& appareil = "Tél") {
        return appeler("POST", "/api/wifi/rejoindre", {{"code", code}, {"device_label", appareil}});
    }
    // The id goes raw into the query string, so callers can check decoding and trimming with "+"
    // and "%20".
    Reponse statut(const std::string& demande) {
        return appeler("GET", "/api/wifi/statut-demande?demande_id=" + demande);
    }
};

// Guessing invitation codes: unknown codes slow the next tries from the address.
class DevinetteCodes : public Rejoindre {};

// An ordinary invitation only reserves on join, with no approval request. It becomes consommee
// when a login passes it as code_invite.
TEST_F(Rejoindre, CodeOrdinaireReserveePuisConsommeeALaConnexion) {
    const json attendu = {{"a_mot_de_passe", false},
                          {"identifiant", "awa"},
                          {"nom_complet", "Nom awa"},
                          {"ok", true},
                          {"premier_acces", true},
                          {"role", "gestionnaire"},
                          {"sel_hex", "00112233445566778899aabbccddeeff"}};
    // Joining twice gives the same reply and leaves the invitation reservee, so a device that
    // repeats the join is not refused.
    for (int fois = 0; fois < 2; ++fois) {
        auto r = rejoindre(" 111111 ");
        EXPECT_EQ(r.statut, 200) << fois;
        EXPECT_EQ(r.corps, attendu) << fois;
        EXPECT_EQ(etat().invitations[0]["statut"], "reservee");
    }
    EXPECT_TRUE(etat().invitations_modifiees);
    EXPECT_TRUE(etat().demandes.empty());

    // Clearing premier_acces lets the old PIN log in without the first-access fields.
    etat().comptes[0]["premier_acces"] = false;
    ASSERT_EQ(appeler("POST", "/api/wifi/login",
                      {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}, {"code_invite", "111111"}})
                  .statut,
              200);
    EXPECT_EQ(etat().invitations[0]["statut"], "consommee");
    auto r = rejoindre("111111");
    EXPECT_EQ(r.statut, 400);
    EXPECT_EQ(r.corps, (json{{"erreur", "Cette invitation a déjà été utilisée."}, {"ok", false}}));
}

// Each code hits a different refusal. 333333 points to a missing account, 666666 names none,
// 444444 is annulee, and 555555 is valid but c2 is inactive.
TEST_F(Rejoindre, RefusDuCode) {
    etat().invitations.push_back({{"code", "333333"}, {"collaborateur_id", "absent"}, {"statut", "active"}});
    etat().invitations.push_back({{"code", "444444"}, {"collaborateur_id", "c2"}, {"statut", "annulee"}});
    etat().invitations.push_back({{"code", "555555"}, {"collaborateur_id", "c2"}, {"statut", "active"}});
    etat().invitations.push_back({{"code", "666666"}, {"statut", "active"}});  // names no account
    etat().comptes[1]["actif"] = false;
    const struct {
        std::string code;
        int statut;
        const char* erreur;
    } cas[] = {
        {"999999", 404, "Code d'invitation introuvable sur l'appareil maître."},
        {"", 404, "Code d'invitation introuvable sur l'appareil maître."},
        {"333333", 404, "Compte collaborateur associé introuvable."},
        {"666666", 404, "Compte collaborateur associé introuvable."},
        {"444444", 400, "Cette invitation a été annulée."},
        {"555555", 403, "Ce compte collaborateur a été révoqué."},
    };
    for (const auto& c : cas) {
        const auto r = rejoindre(c.code);
        EXPECT_EQ(r.statut, c.statut) << c.code;
        EXPECT_EQ(r.corps, (json{{"erreur", c.erreur}, {"ok", false}})) << c.code;
    }
    // invitations[4] is 555555: a refused join must leave it active and raise no write flag.
    EXPECT_EQ(etat().invitations[4]["statut"], "active") << "a refusal changes nothing";
    EXPECT_FALSE(etat().invitations_modifiees);
}

// An invitation is refused only once now exceeds expire_le_ms. The join at equality reserves it,
// yet one millisecond later it is still refused and written as expiree, so a reservation does not
// stop expiry.
TEST_F(Rejoindre, InvitationExpiree) {
    maintenant += 900'000;
    EXPECT_EQ(rejoindre("111111").statut, 200) << "not expired while now equals expire_le_ms";
    maintenant += 1;
    const json refus = {
        {"erreur", "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire."},
        {"ok", false}};
    for (int fois = 0; fois < 2; ++fois) {
        auto r = rejoindre("111111");
        EXPECT_EQ(r.statut, 400) << fois;
        EXPECT_EQ(r.corps, refus) << fois;
        EXPECT_EQ(etat().invitations[0]["statut"], "expiree");
    }
    // Without a usable time, an invitation never expires here.
    etat().invitations[0] = {
        {"code", "111111"}, {"collaborateur_id", "c1"}, {"statut", "active"}, {"expire_le_ms", 0}};
    EXPECT_EQ(rejoindre("111111").statut, 200);
}

// Two joins from the same address reuse one request. The second label replaces the first, and both
// replies carry the first id.
TEST_F(Rejoindre, ExpressUneDemandePourDeuxAppareilsPuisAcceptee) {
    auto r1 = rejoindre("222222", "Tablette");
    ASSERT_EQ(r1.statut, 200);
    auto r2 = rejoindre("222222", "Téléphone");
    ASSERT_EQ(r2.statut, 200);
    EXPECT_EQ(r2.corps, (json{{"attente_approbation", true},
                              {"demande_id", r1.corps["demande_id"]},
                              {"identifiant", "bakary"},
                              {"nom_complet", "Nom bakary"},
                              {"ok", true},
                              {"role", "operateur"},
                              {"structure_nom", "Club Ndiaye"}}));
    ASSERT_EQ(etat().demandes.size(), 1u);
    const auto id = r1.corps["demande_id"].get<std::string>();
    // Ids are "dem-" followed by 16 characters, 20 in all.
    EXPECT_EQ(id.size(), 20u);
    EXPECT_EQ(id.substr(0, 4), "dem-");
    EXPECT_EQ(etat().demandes[0]["device_label"], "Téléphone");
    EXPECT_EQ(etat().demandes[0]["cree_le_ms"], maintenant);
    EXPECT_EQ(statut(id).corps, (json{{"ok", true}, {"statut", "en_attente"}}));

    ASSERT_TRUE(decider_demande_wifi(rt, id, true).has_value());
    // "+" and "%20" decode to blanks around the id, which the route trims.
    auto r = statut("+" + id + "%20");
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps["statut"], "acceptee");
    EXPECT_EQ(r.corps["ok"], true);
    // The account copy in the reply has its secret blanked. The secret is handed over only in the
    // top-level field.
    EXPECT_EQ(r.corps["compte"]["reconnect_secret"], "");
    EXPECT_EQ(r.corps["reconnect_secret"], etat().comptes[1]["reconnect_secret"]);
    EXPECT_EQ(r.corps["structure"], etat().structure);
    const auto jeton = r.corps["token"].get<std::string>();
    EXPECT_EQ(jeton.size(), 64u);
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).statut, 200);

    // Polling re-checks the account on each call, so an accepted request whose account is then
    // deactivated answers 403.
    etat().comptes[1]["actif"] = false;
    r = statut(id);
    EXPECT_EQ(r.statut, 403);
    EXPECT_EQ(r.corps, (json{{"erreur", "Ce compte a été retiré par le patron."}, {"ok", false}}));
}

// An express_wifi account turns even an ordinary invitation into a request awaiting approval.
TEST_F(Rejoindre, CompteExpressAvecInvitationOrdinaire) {
    etat().comptes[0]["express_wifi"] = true;
    auto r = rejoindre("111111");
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps["attente_approbation"], true);
    EXPECT_EQ(etat().demandes.size(), 1u);
}

// A refused request still answers 200 with ok false. Its invitation is set to annulee, so the code
// cannot be tried again.
TEST_F(Rejoindre, DemandeRefusee) {
    const auto id = rejoindre("222222").corps["demande_id"].get<std::string>();
    ASSERT_TRUE(decider_demande_wifi(rt, id, false).has_value());
    auto r = statut(id);
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps,
              (json{{"erreur", "Le patron a refusé cette demande : rapprochez-vous de lui si besoin."},
                    {"ok", false},
                    {"statut", "refusee"}}));
    EXPECT_EQ(etat().invitations[1]["statut"], "annulee");
    EXPECT_EQ(rejoindre("222222").corps["erreur"], "Cette invitation a été annulée.");
}

// An unknown id, an empty id, and a request whose statut is not one the host knows all answer as
// expired. A request with no statut counts as en_attente.
TEST_F(Rejoindre, DemandeInconnue) {
    const json refus = {{"erreur", "Demande expirée : saisissez à nouveau un code à 6 chiffres."},
                        {"ok", false}};
    EXPECT_EQ(statut("dem-0000000000000000").corps, refus);
    EXPECT_EQ(statut("").statut, 404);
    etat().demandes.push_back({{"id", "dem-x"}, {"statut", "perdue"}});
    etat().demandes.push_back({{"id", "dem-y"}});
    EXPECT_EQ(statut("dem-x").corps, refus);
    EXPECT_EQ(statut("dem-y").corps["statut"], "en_attente");
}

// Join codes and request ids tried one after the other from one address.
TEST_F(DevinetteCodes, DevinerDesCodesEstRalenti) {
    // Six unknown codes and four unknown request ids make ten misses from one address within one
    // second. One second later the wait is 60 000 − 1 000 ms, reported as 59 s.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rejoindre("00000" + std::to_string(i)).statut, 404) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(statut("dem-" + std::to_string(i)).statut, 404) << i;
    avancer(1'000);
    auto r = rejoindre("111111");  // the right code waits too
    EXPECT_EQ(r.statut, 429);
    EXPECT_EQ(r.reessayer_apres_s, 59u);
    EXPECT_EQ(r.corps, (json{{"erreur", "Trop de tentatives. Réessayez dans 59 s."}, {"ok", false}}));
    // The status route shares the same count as the join route.
    EXPECT_EQ(statut("dem-x").statut, 429);

    // Another address goes on.
    adresse = "10.47.0.7";
    EXPECT_EQ(rejoindre("111111").statut, 200);
    // A known code is not a guess, nor is a code that finds its invitation but no account.
    etat().invitations.push_back({{"code", "333333"}, {"collaborateur_id", "absent"}, {"statut", "active"}});
    // Twelve tries of a code whose invitation exists but whose account does not are not counted.
    // The right code from this address still passes.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rejoindre("333333").statut, 404) << i;
    EXPECT_EQ(rejoindre("111111").statut, 200);

    // The window slides: a minute after the first unknown code, the first address may try again.
    adresse = "10.47.0.2";
    // Now 60 000 ms have passed since the first miss, so those misses have left the window.
    avancer(59'000);
    EXPECT_EQ(rejoindre("111111").statut, 200);
}

// An express request belongs to the device that opened it: its address asks again and gets it back,
// another address gets 409, and only the first collects the token, while its session lives.
TEST_F(Rejoindre, UneDemandeExpressResteALAppareilQuiLaFaite) {
    // The request is tied to the address that opened it.
    const auto premier = rejoindre("222222", "Tablette");
    ASSERT_EQ(premier.statut, 200);
    const auto id = premier.corps["demande_id"].get<std::string>();
    // A reload from the same address updates the label and returns the same id.
    EXPECT_EQ(rejoindre("222222", "Tablette rechargée").corps["demande_id"], id) << "a reload finds it";
    adresse = "10.47.0.66";
    auto r = rejoindre("222222", "Intrus");
    // Another address gets 409 and does not overwrite the label.
    EXPECT_EQ(r.statut, 409);
    EXPECT_EQ(r.corps, (json{{"erreur", "Ce code est déjà utilisé par un autre appareil."}, {"ok", false}}));
    EXPECT_EQ(etat().demandes[0]["device_label"], "Tablette rechargée") << "the owner sees the right device";

    ASSERT_TRUE(decider_demande_wifi(rt, id, true).has_value());
    r = statut(id);
    // After acceptance, another address gets 404 and no token.
    EXPECT_EQ(r.statut, 404) << "another address learns nothing";
    EXPECT_FALSE(r.corps.contains("token"));
    adresse = "10.47.0.2";
    r = statut(id);
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps["statut"], "acceptee");
    // Revoking the session the request produced also retires the request. Polling then answers 404
    // and the request is written as expiree.
    ASSERT_TRUE(revoquer_session_wifi(rt, r.corps["token"]).has_value());
    r = statut(id);
    EXPECT_EQ(r.statut, 404);
    EXPECT_EQ(r.corps["erreur"], "Demande expirée : saisissez à nouveau un code à 6 chiffres.");
    EXPECT_EQ(etat().demandes[0]["statut"], "expiree");
}

// Two accounts' invitations carrying the same code: the active one is meant, and accepting one
// account's request uses up that account's invitation only.
TEST_F(Rejoindre, DeuxInvitationsDuMemeCode) {
    // With 777777, the consommee invitation is skipped for the active one. With 888888, both are
    // active and the first one, c1's express invitation, is used first.
    etat().invitations = {
        {{"code", "777777"}, {"collaborateur_id", "c1"}, {"statut", "consommee"}},
        {{"code", "777777"}, {"identifiant", "bakary"}, {"statut", "active"}, {"express", true}},
        {{"code", "888888"}, {"collaborateur_id", "c1"}, {"statut", "active"}, {"express", true}},
        {{"code", "888888"}, {"collaborateur_id", "c2"}, {"statut", "active"}}};
    auto r = rejoindre("777777");
    ASSERT_EQ(r.statut, 200) << r.corps.dump();
    EXPECT_EQ(r.corps["identifiant"], "bakary");
    r = rejoindre("888888");
    ASSERT_EQ(r.statut, 200);
    // Accepting c1's request consumes only c1's invitation, so a second join of 888888 reaches
    // bakary's.
    ASSERT_TRUE(decider_demande_wifi(rt, r.corps["demande_id"], true).has_value());
    EXPECT_EQ(etat().invitations[2]["statut"], "consommee");
    EXPECT_EQ(etat().invitations[3]["statut"], "active") << "bakary's invitation is his own";
    EXPECT_EQ(rejoindre("888888").corps["identifiant"], "bakary");
}

// A device that joins again (its session withdrawn, or its storage of it lost) replaces its earlier
// row on the owner's screen: the session the owner's acceptance opens carries the device identifier
// the request was made with.
TEST_F(Rejoindre, LaSessionAccepteeHeriteDeLAppareilDeLaDemande) {
    // A 32-character device identifier. The earlier login opens a session with it, and the clock
    // moves on 1 000 ms before the join.
    const std::string appareil(32, 'd');
    const auto avant =
        appeler("POST", "/api/wifi/login",
                {{"identifiant", "bakary"}, {"pin_hash_hex", "pin-bakary"}, {"appareil", appareil}});
    ASSERT_EQ(avant.statut, 200);
    avancer(1000);
    auto r = appeler("POST", "/api/wifi/rejoindre",
                     {{"code", "222222"}, {"device_label", "Tél"}, {"appareil", appareil}});
    ASSERT_EQ(r.statut, 200);
    const auto id = r.corps["demande_id"].get<std::string>();
    // The request keeps the identifier so that acceptance can pass it to the session it opens.
    EXPECT_EQ(etat().demandes.back()["appareil"], appareil);
    // The decision returns the owner's status. It must list one session row for the device, the
    // new one, not the earlier login.
    const auto statut_serveur = json::parse(decider_demande_wifi(rt, id, true).value().value());
    r = statut(id);
    ASSERT_EQ(r.corps["statut"], "acceptee");
    EXPECT_EQ(r.corps["seq_appareil"], 0);
    EXPECT_EQ(etat().sessions.back()["appareil"], appareil);
    ASSERT_EQ(statut_serveur["sessions"].size(), 1u) << "one row for the device";
    EXPECT_EQ(statut_serveur["sessions"][0]["token"], r.corps["token"]);

    // An identifier of another form is ignored: the request holds none.
    ASSERT_EQ(appeler("POST", "/api/wifi/rejoindre", {{"code", "111111"}, {"appareil", "DDDD"}}).statut, 200);
    // The earlier acceptance consumed invitation 222222. It is reactivated and the requests are
    // cleared so a fresh express request is created.
    etat().invitations[1]["statut"] = "active";
    etat().demandes.clear();
    // A non-string identifier is dropped from the request.
    ASSERT_EQ(appeler("POST", "/api/wifi/rejoindre", {{"code", "222222"}, {"appareil", 5}}).statut, 200);
    EXPECT_FALSE(etat().demandes.back().contains("appareil"));
}

}  // namespace
}  // namespace zorvel::test
