// Log-in, the bearer check and reconnection: refusals, boundaries of time and what each writes.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "lan/commandes_wifi.hpp"
#include "lan/routes/tests/outils_routes.hpp"

namespace zorvel::test {
namespace {

using nlohmann::json;

class Sessions : public RoutesTest {
protected:
    void SetUp() override {
        RoutesTest::SetUp();
        etat().comptes = {compte("c1", "awa"), compte("c2", "bakary", "operateur")};
        etat().structure = {{"nomOrganisme", "Club Ndiaye"}};
    }
};

// Guessing a PIN or a password: failures slow the next tries per name and per address.
class DevinettePin : public Sessions {};

TEST_F(Sessions, InfoDonneLHoteSansOk) {
    auto r = appeler("GET", "/api/wifi/info");
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps, (json{{"app_nom", "ZORVEL"},
                             {"app_version", "1.2.0"},
                             {"mode_principal", true},
                             {"revision", 1},
                             {"structure_nom", "Club Ndiaye"}}));
    etat().structure = {{"nomOrganisme", ""}};
    EXPECT_EQ(appeler("GET", "/api/wifi/info").corps["structure_nom"], "");
    etat().structure = {{"nomOrganisme", 3}};
    EXPECT_EQ(appeler("GET", "/api/wifi/info").corps["structure_nom"], "Mon Entreprise");
}

TEST_F(Sessions, SelParIdentifiantSansEgardALaCasse) {
    etat().comptes[0]["mot_de_passe_hash_hex"] = "mdp";
    etat().comptes[0]["premier_acces"] = true;
    auto r = appeler("GET", "/api/wifi/salt?identifiant=+%20AWA%20");
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps, (json{{"a_mot_de_passe", true},
                             {"ok", true},
                             {"premier_acces", true},
                             {"sel_hex", "00112233445566778899aabbccddeeff"}}));
    EXPECT_EQ(appeler("GET", "/api/wifi/salt?identifiant=inconnu").statut, 404);
    etat().comptes[1]["actif"] = false;
    r = appeler("GET", "/api/wifi/salt?identifiant=bakary");
    EXPECT_EQ(r.statut, 403);
    EXPECT_EQ(r.corps["erreur"], "Ce compte a été révoqué par le Propriétaire.");
}

TEST_F(Sessions, RefusDeConnexion) {
    etat().comptes.push_back(compte("c3", "chantal"));
    etat().comptes.back()["mot_de_passe_hash_hex"] = "mdp-chantal";
    etat().comptes.push_back(compte("c4", "dieudonne"));
    etat().comptes.back()["pin_hash_hex"] = "";
    etat().comptes.push_back(compte("c5", "eve"));
    etat().comptes.back()["actif"] = "true";  // only the boolean counts
    const struct {
        const char* nom;
        json corps;
        int statut;
        const char* erreur;
    } cas[] = {
        {"identifiant inconnu",
         {{"identifiant", "zz"}, {"pin_hash_hex", "pin-zz"}},
         401,
         "Identifiant introuvable sur l'appareil maître."},
        {"corps illisible", json("pas un objet"), 401, "Identifiant introuvable sur l'appareil maître."},
        {"compte inactif",
         {{"identifiant", "eve"}, {"pin_hash_hex", "pin-eve"}},
         403,
         "Ce compte collaborateur a été révoqué par le Propriétaire."},
        {"PIN faux", {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awb"}}, 401, "Code PIN incorrect."},
        {"PIN vide contre PIN vide",
         {{"identifiant", "dieudonne"}, {"pin_hash_hex", ""}},
         401,
         "Code PIN incorrect."},
        {"mot de passe attendu",
         {{"identifiant", "chantal"}, {"pin_hash_hex", "pin-chantal"}},
         401,
         "Mot de passe incorrect."},
        {"mot de passe faux",
         {{"identifiant", "chantal"}, {"pin_hash_hex", "pin-chantal"}, {"mot_de_passe_hash_hex", "x"}},
         401,
         "Mot de passe incorrect."},
    };
    int appareil = 0;
    for (const auto& c : cas) {
        adresse = "10.47.1." + std::to_string(++appareil);  // one device each: no guessing slowed down
        const auto r = appeler("POST", "/api/wifi/login", c.corps);
        EXPECT_EQ(r.statut, c.statut) << c.nom;
        EXPECT_EQ(r.corps, (json{{"erreur", c.erreur}, {"ok", false}})) << c.nom;
    }
    EXPECT_TRUE(etat().sessions.empty());
    EXPECT_FALSE(std::filesystem::exists(fichier())) << "a refusal writes no state file";

    // Accepted: capitals and blanks around the identifier, any password for an account without one.
    auto r = appeler(
        "POST", "/api/wifi/login",
        {{"identifiant", " AWA "}, {"pin_hash_hex", "pin-awa"}, {"mot_de_passe_hash_hex", "n'importe"}});
    ASSERT_EQ(r.statut, 200) << r.corps.dump();
    EXPECT_EQ(r.corps["compte"]["pin_hash_hex"], "");
    EXPECT_EQ(r.corps["compte"]["reconnect_secret"], "");
    EXPECT_EQ(r.corps["compte"]["mot_de_passe_hash_hex"], "");
    EXPECT_EQ(r.corps["structure"], etat().structure);
    EXPECT_EQ(r.corps["token"].get<std::string>().size(), 64u);
    const auto& session = etat().sessions.at(0);
    EXPECT_EQ(session["device_label"], "Appareil collaborateur");
    EXPECT_EQ(session["expire_le_ms"], maintenant + 86'400'000);
    EXPECT_EQ(lire_fichier()["sessions"].at(0)["token"], r.corps["token"]);
}

TEST_F(Sessions, PremierAcces) {
    etat().comptes[0]["premier_acces"] = true;
    const json base = {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}};
    json incomplet = base;
    incomplet["nouveau_sel_hex"] = "11";
    incomplet["nouveau_pin_hash_hex"] = "22";
    auto r = appeler("POST", "/api/wifi/login", incomplet);
    EXPECT_EQ(r.statut, 400);
    EXPECT_EQ(
        r.corps["erreur"],
        "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
        "nouveau PIN à 6 chiffres.");
    json attendu = compte("c1", "awa");
    attendu["premier_acces"] = true;
    EXPECT_EQ(etat().comptes[0], attendu) << "nothing changed";
    EXPECT_FALSE(etat().comptes_modifies);
    EXPECT_TRUE(etat().sessions.empty());
    EXPECT_EQ(appeler("POST", "/api/wifi/login", base).statut, 400)
        << "the old PIN still asks for the first access";

    json complet = incomplet;
    complet["nouveau_mdp_hash_hex"] = "33";
    r = appeler("POST", "/api/wifi/login", complet);
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps["compte"]["premier_acces"], false);
    EXPECT_EQ(r.corps["compte"]["sel_hex"], "");
    const auto tirage = json::parse(*tirer_mutations_wifi(rt).value());
    ASSERT_TRUE(tirage["comptes_maj"].is_array());
    EXPECT_EQ(tirage["comptes_maj"][0]["sel_hex"], "11");
    EXPECT_EQ(tirage["comptes_maj"][0]["pin_hash_hex"], "22");
    EXPECT_EQ(tirage["comptes_maj"][0]["mot_de_passe_hash_hex"], "33");
    EXPECT_EQ(tirage["comptes_maj"][0]["premier_acces"], false);
    // The new PIN hash is the one that works now.
    EXPECT_EQ(appeler("POST", "/api/wifi/login", base).statut, 401);
}

TEST_F(Sessions, CodeInviteUtiliseSeulementLesInvitationsDuCompte) {
    etat().invitations = {
        {{"code", "123456"}, {"collaborateur_id", "c1"}, {"statut", "reservee"}},
        {{"code", "123456"}, {"identifiant", "AWA"}, {"statut", "active"}},
        {{"code", "123456"}, {"collaborateur_id", "c2"}, {"statut", "active"}},
        {{"code", "654321"}, {"collaborateur_id", "c1"}, {"statut", "active"}},
    };
    auto r = appeler("POST", "/api/wifi/login",
                     {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}, {"code_invite", " 123456 "}});
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(etat().invitations[0]["statut"], "consommee");
    EXPECT_EQ(etat().invitations[1]["statut"], "consommee");
    EXPECT_EQ(etat().invitations[2]["statut"], "active") << "another collaborator's invitation";
    EXPECT_EQ(etat().invitations[3]["statut"], "active");
    EXPECT_TRUE(etat().invitations_modifiees);
}

TEST_F(Sessions, LibelleAppareilCoupeA80Caracteres) {
    std::string long_libelle;
    for (int i = 0; i < 85; ++i) long_libelle += "é";
    auto r = appeler("POST", "/api/wifi/login",
                     {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}, {"device_label", long_libelle}});
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(etat().sessions[0]["device_label"], long_libelle.substr(0, 160));
    appeler("POST", "/api/wifi/login",
            {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}, {"device_label", ""}});
    EXPECT_EQ(etat().sessions[1]["device_label"], "");
}

// The bearer check through GET /api/wifi/snapshot: each row moves the clock from the session's
// creation (or last use) and expects the reply, then the text the same token gets next.
TEST_F(Sessions, BornesDuJetonPorteur) {
    const struct {
        const char* nom;
        std::int64_t pause;
        const char* erreur;  // nullptr: accepted
        const char* ensuite;
    } cas[] = {
        {"inactif 300000 ms", 300'000, nullptr, nullptr},
        {"inactif 300001 ms", 300'001, "Session expirée après 5 minutes d'inactivité.",
         "Session révoquée par le Propriétaire."},
    };
    for (const auto& c : cas) {
        const auto jeton = connecter("awa");
        avancer(c.pause);
        auto r = appeler("GET", "/api/wifi/snapshot", nullptr, jeton);
        if (!c.erreur) {
            EXPECT_EQ(r.statut, 200) << c.nom;
            continue;
        }
        EXPECT_EQ(r.statut, 401) << c.nom;
        EXPECT_EQ(r.corps, (json{{"erreur", c.erreur}, {"ok", false}})) << c.nom;
        EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).corps["erreur"], c.ensuite) << c.nom;
    }

    // 24 hours: still accepted while now equals expire_le_ms, refused one millisecond later.
    const auto jeton = connecter("awa");
    for (int i = 0; i < 288; ++i) {
        avancer(300'000);
        ASSERT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).statut, 200) << i;
    }
    avancer(1);
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).corps["erreur"],
              "Session expirée (durée maximale de 24 heures atteinte).");
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).corps["erreur"],
              "Session révoquée par le Propriétaire.");

    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot").corps["erreur"], "Jeton de session manquant.");
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, std::string(64, 'f')).corps["erreur"],
              "Session inconnue ou expirée.");

    // The account as the host holds it now: gone, then inactive.
    const auto jeton_b = connecter("bakary");
    const auto sauve = etat().comptes;
    etat().comptes.pop_back();
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton_b).corps["erreur"],
              "Compte collaborateur introuvable.");
    etat().comptes = sauve;
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton_b).statut, 200)
        << "the session was left alone";
    etat().comptes[1]["actif"] = false;
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton_b).corps["erreur"],
              "Ce compte a été révoqué par le Propriétaire.");
    etat().comptes[1]["actif"] = true;
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton_b).corps["erreur"],
              "Session révoquée par le Propriétaire.");
}

TEST_F(Sessions, DeconnexionRevoqueLeJeton) {
    const auto jeton = connecter("awa");
    // Anyone may send one, as often as they like: a log-out that revokes nothing writes nothing.
    namespace fs = std::filesystem;
    const auto disque = [&] {
        const auto journal = chemin_journal_wifi(fichier());
        return std::pair(fs::last_write_time(fichier()), fs::exists(journal) ? fs::file_size(journal) : 0);
    };
    const auto avant = disque();
    auto r = appeler("POST", "/api/wifi/logout");
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps, (json{{"ok", true}}));
    EXPECT_EQ(appeler("POST", "/api/wifi/logout", nullptr, "inconnu").statut, 200);
    EXPECT_EQ(disque(), avant);
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).statut, 200);

    appeler("POST", "/api/wifi/logout", nullptr, jeton);
    EXPECT_EQ(lire_fichier()["sessions"][0]["revoquee"], true);
    r = appeler("GET", "/api/wifi/snapshot", nullptr, jeton);
    EXPECT_EQ(r.statut, 401);
    EXPECT_EQ(r.corps["erreur"], "Session révoquée par le Propriétaire.");
}

TEST_F(Sessions, Reconnexion) {
    const std::string secret(64, 'c');
    auto r =
        appeler("POST", "/api/wifi/reconnexion",
                {{"identifiant", "AWA"}, {"reconnect_secret", " " + secret + " "}, {"device_label", "Tél"}});
    ASSERT_EQ(r.statut, 200) << r.corps.dump();
    EXPECT_EQ(r.corps["compte"]["reconnect_secret"], "");
    EXPECT_EQ(etat().sessions.at(0)["device_label"], "Tél");
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, r.corps["token"]).statut, 200);

    const json refus_patron = {
        {"erreur",
         "Votre session a été révoquée par le patron : demandez-lui une nouvelle invitation si besoin."},
        {"ok", false},
        {"revoque", true}};
    const json refus_code = {
        {"erreur", "Votre session a été révoquée : saisissez un nouveau code à 6 chiffres."},
        {"ok", false},
        {"revoque", true}};
    etat().comptes[1]["reconnect_secret"] = "";
    const struct {
        const char* nom;
        json corps;
        const json& attendu;
    } cas[] = {
        {"corps vide", json::object(), refus_patron},
        {"identifiant inconnu", {{"identifiant", "zz"}, {"reconnect_secret", secret}}, refus_patron},
        {"secret faux", {{"identifiant", "awa"}, {"reconnect_secret", std::string(64, 'd')}}, refus_code},
        {"secret vide des deux côtés", {{"identifiant", "bakary"}, {"reconnect_secret", ""}}, refus_code},
    };
    for (const auto& c : cas) {
        r = appeler("POST", "/api/wifi/reconnexion", c.corps);
        EXPECT_EQ(r.statut, 401) << c.nom;
        EXPECT_EQ(r.corps, c.attendu) << c.nom;
    }
    etat().comptes[0]["actif"] = false;
    r = appeler("POST", "/api/wifi/reconnexion", {{"identifiant", "awa"}, {"reconnect_secret", secret}});
    EXPECT_EQ(r.corps, refus_patron);
    EXPECT_EQ(etat().sessions.size(), 1u);
}

// Brute force of six-digit PINs from one device: five wrong tries in a row, then that address waits,
// the wait doubling at each further wrong try.
TEST_F(DevinettePin, DevinerUnPinEstRalenti) {
    const auto essayer = [&](const std::string& identifiant, const std::string& pin) {
        return appeler("POST", "/api/wifi/login", {{"identifiant", identifiant}, {"pin_hash_hex", pin}});
    };
    for (int i = 1; i <= 5; ++i) {
        const auto r = essayer("AWA ", "faux-" + std::to_string(i));
        EXPECT_EQ(r.statut, 401) << i;
        EXPECT_EQ(r.corps, (json{{"erreur", "Code PIN incorrect."}, {"ok", false}})) << i;
    }
    auto r = essayer("awa", "pin-awa");  // even the right PIN waits: the guess is not even checked
    EXPECT_EQ(r.statut, 429);
    EXPECT_EQ(r.reessayer_apres_s, 30u);
    EXPECT_EQ(r.corps, (json{{"erreur", "Trop de tentatives. Réessayez dans 30 s."}, {"ok", false}}));
    avancer(10'000);
    EXPECT_EQ(essayer("bakary", "pin-bakary").reessayer_apres_s, 20u) << "the address waits, any name";

    // After the wait, one try; wrong again, the wait doubles.
    avancer(20'000);
    r = essayer("awa", "faux-6");
    EXPECT_EQ(r.statut, 429);
    EXPECT_EQ(r.reessayer_apres_s, 60u);
    EXPECT_EQ(r.corps["erreur"], "Trop de tentatives. Réessayez dans 60 s.");
    avancer(60'000);
    EXPECT_EQ(essayer("awa", "faux-7").reessayer_apres_s, 120u);
    avancer(120'000);
    EXPECT_EQ(essayer("awa", "pin-awa").statut, 200);
}

// An attacker locks only the address it guesses from: a few wrong PINs an hour, kept up for ever,
// never lock the colleague out of their own device. The brute-force bound across all addresses is
// the identifier's ceiling of ECHECS_IDENTIFIANT_MAX failures an hour; past it a device and address
// that did not fail keep a few tries, up to a second ceiling; the owner clears the wait in one
// action, or by "Retirer" then "Réactiver".
TEST_F(DevinettePin, AttaqueVerrouillageDuCompteDUnCollegue) {
    const std::string appareil_collegue(32, 'c');
    const auto essayer = [&](const std::string& depuis, const std::string& pin,
                             const std::string& appareil = "") {
        adresse = depuis;
        json corps = {{"identifiant", "awa"}, {"pin_hash_hex", pin}};
        if (!appareil.empty()) corps["appareil"] = appareil;
        return appeler("POST", "/api/wifi/login", corps);
    };
    for (int heure = 0; heure < 3; ++heure) {
        for (int i = 0; i < 5; ++i) EXPECT_NE(essayer("10.47.6.6", "faux").statut, 200);
        EXPECT_EQ(essayer("10.47.6.6", "pin-awa").statut, 429) << "the attacker's own address waits";
        EXPECT_EQ(essayer("10.47.0.2", "pin-awa").statut, 200) << "the colleague's device: hour " << heure;
        avancer(900'000);
    }

    // Thirty wrong PINs from six addresses: the identifier met its ceiling. Those addresses wait for
    // it, right PIN or not; the colleague's device, which never failed, is let in.
    avancer(FENETRE_IDENTIFIANT_MS);
    for (unsigned i = 0; i < ECHECS_IDENTIFIANT_MAX; ++i)
        EXPECT_EQ(essayer("10.47.7." + std::to_string(i % 6), "faux").statut, 401) << i;
    auto r = essayer("10.47.7.1", "pin-awa");
    EXPECT_EQ(r.statut, 429);
    EXPECT_EQ(r.reessayer_apres_s, FENETRE_IDENTIFIANT_MS / 1000);
    EXPECT_EQ(essayer("10.47.0.2", "pin-awa", appareil_collegue).statut, 200);
    // The owner sees it, with the time the ceiling lifts.
    auto statut = json::parse(etat_serveur_wifi(rt).value().value());
    EXPECT_EQ(statut["comptes_bloques"], (json{{{"identifiant", "awa"},
                                                {"jusqua_ms", maintenant + FENETRE_IDENTIFIANT_MS},
                                                {"partout", false}}}))
        << statut.dump();
    // A device that failed from elsewhere is not healthy, whatever address it comes from now.
    const std::string appareil_attaquant(32, 'a');
    for (int i = 0; i < 3; ++i) essayer("10.47.8." + std::to_string(i), "faux", appareil_attaquant);
    EXPECT_EQ(essayer("10.47.8.9", "pin-awa", appareil_attaquant).statut, 429);
    adresse = "10.47.8.10";
    EXPECT_EQ(appeler("POST", "/api/wifi/login", {{"identifiant", "bakary"}, {"pin_hash_hex", "pin-bakary"}})
                  .statut,
              200)
        << "another identifier is unaffected";

    // Fresh addresses spend the healthy devices' tries too: past the second ceiling the identifier
    // waits everywhere, and the owner's screen says so.
    for (unsigned i = 3; i < RESERVE_IDENTIFIANT_MAX; ++i) essayer("10.47.9." + std::to_string(i), "faux");
    r = essayer("10.47.0.3", "pin-awa", std::string(32, 'd'));
    EXPECT_EQ(r.statut, 429);
    statut = json::parse(etat_serveur_wifi(rt).value().value());
    EXPECT_EQ(statut["comptes_bloques"][0]["partout"], true);
    // One action of the owner, and the colleague is let in; the guessing addresses still wait.
    statut = json::parse(debloquer_compte_wifi(rt, " AWA ").value().value());
    EXPECT_FALSE(statut.contains("comptes_bloques")) << statut.dump();
    EXPECT_EQ(essayer("10.47.0.3", "pin-awa", std::string(32, 'd')).statut, 200);

    // The owner's "Retirer" then "Réactiver", pushed as snapshots: the count is forgotten too.
    for (unsigned i = 0; i < ECHECS_IDENTIFIANT_MAX; ++i)
        essayer("10.47.10." + std::to_string(i % 10), "faux");
    auto comptes = etat().comptes;
    comptes[0]["actif"] = false;
    ASSERT_TRUE(maj_snapshot_wifi(rt, json{{"comptes", comptes}}.dump()).has_value());
    EXPECT_EQ(essayer("10.47.10.1", "pin-awa").statut, 429) << "withdrawing alone clears nothing";
    comptes[0]["actif"] = true;
    ASSERT_TRUE(maj_snapshot_wifi(rt, json{{"comptes", comptes}}.dump()).has_value());
    EXPECT_EQ(essayer("10.47.10.1", "pin-awa").statut, 200);

    // Without the owner, the hour passes and the identifier is open again.
    for (unsigned i = 0; i < ECHECS_IDENTIFIANT_MAX; ++i)
        essayer("10.47.11." + std::to_string(i % 10), "faux");
    EXPECT_EQ(essayer("10.47.11.1", "pin-awa").statut, 429);
    avancer(FENETRE_IDENTIFIANT_MS);
    EXPECT_EQ(essayer("10.47.11.1", "pin-awa").statut, 200);
}

// Only names of accounts are counted toward a ceiling: an invented name, however long and however
// many of them, costs its address alone, and never pushes a waiting identifier out of the counts.
TEST_F(DevinettePin, LesNomsInventesNeFontPasOublierUnIdentifiantQuiAttend) {
    const auto refus = appeler("POST", "/api/wifi/login", {{"identifiant", std::string(1 << 20, 'x')}});
    EXPECT_EQ(refus.statut, 413);
    for (unsigned i = 0; i < ECHECS_IDENTIFIANT_MAX; ++i) {
        adresse = "10.47.1." + std::to_string(i % 10);
        EXPECT_EQ(appeler("POST", "/api/wifi/login", {{"identifiant", std::string(7'000, 'x')}}).statut, 401)
            << i;
        adresse = "10.47.2." + std::to_string(i % 10);
        EXPECT_EQ(
            appeler("POST", "/api/wifi/login", {{"identifiant", "bakary"}, {"pin_hash_hex", "faux"}}).statut,
            401)
            << i;
    }
    EXPECT_EQ(etat().tentatives.identifiants.size(), 1u) << "the account's name alone";
    for (int i = 0; i < 10'500; ++i) {
        adresse = "10.48." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        appeler("POST", "/api/wifi/login",
                {{"identifiant", "nom-" + std::to_string(i)}, {"pin_hash_hex", "x"}});
    }
    adresse = "10.47.2.3";
    EXPECT_EQ(appeler("POST", "/api/wifi/login", {{"identifiant", "bakary"}, {"pin_hash_hex", "pin-bakary"}})
                  .statut,
              429)
        << "still waiting after ten thousand other names";
}

TEST_F(DevinettePin, LesAttentesPlafonnentAQuinzeMinutesEtSOublient) {
    for (int i = 0; i < 5; ++i)
        appeler("POST", "/api/wifi/login", {{"identifiant", "inconnu-" + std::to_string(i)}});
    std::optional<unsigned> derniere;
    for (int i = 0; i < 8; ++i) {
        avancer(900'000);
        derniere = appeler("POST", "/api/wifi/login", {{"identifiant", "x"}}).reessayer_apres_s;
    }
    EXPECT_EQ(derniere, 900u) << "30, 60, … capped at 15 min";
    avancer(900'000 + 900'000);  // the wait, then as long again without a try
    EXPECT_EQ(appeler("POST", "/api/wifi/login", {{"identifiant", "x"}}).statut, 401);
}

// The owner revokes a device: its stored reconnection secret no longer opens a session here, even
// when the owner's next snapshot still carries it; a new express join gives a new one.
TEST_F(Sessions, UnAppareilRevoqueNeSeReconnectePlus) {
    const auto jeton = connecter("awa");
    const json corps = {{"identifiant", "awa"}, {"reconnect_secret", std::string(64, 'c')}};
    ASSERT_EQ(appeler("POST", "/api/wifi/reconnexion", corps).statut, 200);
    ASSERT_TRUE(revoquer_session_wifi(rt, jeton).has_value());
    const json refus = {{"erreur", "Votre session a été révoquée : saisissez un nouveau code à 6 chiffres."},
                        {"ok", false},
                        {"revoque", true}};
    for (int i = 0; i < 3; ++i) {
        const auto r = appeler("POST", "/api/wifi/reconnexion", corps);
        EXPECT_EQ(r.statut, 401);
        EXPECT_EQ(r.corps, refus);
    }
    ASSERT_TRUE(maj_snapshot_wifi(rt, json{{"comptes", etat().comptes}}.dump()).has_value());
    EXPECT_EQ(appeler("POST", "/api/wifi/reconnexion", corps).corps, refus)
        << "the owner's copy does not revive it";
    EXPECT_EQ(lire_fichier()["secrets_refuses"], json::array({std::string(64, 'c')}))
        << "kept across a restart";

    // A new express join: accepted, the device gets a new secret, which works.
    etat().comptes[0]["express_wifi"] = true;
    etat().invitations = {{{"code", "555555"}, {"collaborateur_id", "c1"}, {"statut", "active"}}};
    const auto demande = appeler("POST", "/api/wifi/rejoindre", {{"code", "555555"}}).corps["demande_id"];
    ASSERT_TRUE(decider_demande_wifi(rt, demande, true).has_value());
    const auto accepte = appeler("GET", "/api/wifi/statut-demande?demande_id=" + demande.get<std::string>());
    const auto secret = accepte.corps["reconnect_secret"].get<std::string>();
    EXPECT_NE(secret, std::string(64, 'c'));
    EXPECT_EQ(appeler("POST", "/api/wifi/reconnexion", {{"identifiant", "awa"}, {"reconnect_secret", secret}})
                  .statut,
              200);
}

// What a route takes from the request (a body of up to 4 MiB from anyone on the network) is read,
// trimmed, lower-cased and hashed before the state lock, while other devices are served; the work
// under the lock uses only what was taken, so it still answers once the request itself is gone.
TEST_F(Sessions, LaRequeteEstLueHorsDuVerrou) {
    etat().tables["membres_farnolt"] = json::array();
    etat().comptes[1]["express_wifi"] = true;
    etat().invitations = {{{"code", "555555"}, {"collaborateur_id", "c2"}, {"statut", "active"}},
                          {{"code", "666666"}, {"collaborateur_id", "c1"}, {"statut", "active"}}};
    const auto jeton = connecter("awa");
    const auto demande = appeler("POST", "/api/wifi/rejoindre", {{"code", "555555"}}).corps["demande_id"];
    ASSERT_TRUE(decider_demande_wifi(rt, demande, true).has_value());
    const std::string secret(64, 'c');
    struct Cas {
        std::string methode, cible;
        json corps;
        std::string jeton;
        int statut;
    };
    const Cas cas[] = {
        {"GET", "/api/wifi/info", nullptr, "", 200},
        {"GET", "/api/wifi/salt?identifiant=%20AWA%20", nullptr, "", 200},
        {"POST", "/api/wifi/login", {{"identifiant", " Awa\u00a0"}, {"pin_hash_hex", "pin-awa"}}, "", 200},
        {"POST", "/api/wifi/login", {{"identifiant", std::string(1 << 20, 'x')}}, "", 401},
        {"POST",
         "/api/wifi/reconnexion",
         {{"identifiant", "AWA"}, {"reconnect_secret", " " + secret}},
         "",
         200},
        {"POST", "/api/wifi/rejoindre", {{"code", " 666666 "}, {"device_label", "Tablette"}}, "", 200},
        {"GET", "/api/wifi/statut-demande?demande_id=" + demande.get<std::string>(), nullptr, "", 200},
        {"POST",
         "/api/wifi/mutate",
         {{"type", "upsert"}, {"table", "membres_farnolt"}, {"op_uuid", "op-1"}, {"record", {{"id", "m1"}}}},
         jeton,
         200},
        {"POST",
         "/api/wifi/mutate",
         {{"type", "delete"}, {"table", "membres_farnolt"}, {"op_uuid", "op-2"}, {"id", "m1"}},
         jeton,
         200},
        {"GET", "/api/wifi/snapshot", nullptr, jeton, 200},
        {"POST", "/api/wifi/logout", nullptr, jeton, 200},
    };
    for (const auto& c : cas) {
        auto lue = std::make_unique<RequeteWifi>(requete(c.methode, c.cible, c.corps, c.jeton));
        const RouteEnregistree* route = table_routes_wifi()->trouver(lue->methode, lue->chemin_requete);
        ASSERT_NE(route, nullptr) << c.cible;
        std::unique_lock verrou(rt.etat_hote->verrou);
        auto preparation = std::async(std::launch::async, [&] {
            return route->route(*lue,
                                lue->methode == "POST" ? *lire_corps_route(lue->corps) : json::object());
        });
        const bool sans_verrou = preparation.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        verrou.unlock();
        const TravailEtatWifi travail = preparation.get();
        EXPECT_TRUE(sans_verrou) << c.cible << ": read the request under the lock";
        lue.reset();  // what the work under the lock still used of the request would now fail under ASan
        verrou.lock();
        const ReponseWifi reponse = travail(etat());
        verrou.unlock();
        EXPECT_EQ(reponse.statut, c.statut) << c.methode << " " << c.cible;
        EXPECT_TRUE(attendre_etat_wifi(reponse.ecriture_etat)) << c.cible;
    }
}

// One account logging in again and again: at most ten live sessions, the oldest revoked first, and
// only so many finished ones remembered, so neither memory nor the owner's status grows without bound.
TEST_F(Sessions, DixSessionsVivantesParCompte) {
    std::vector<std::string> jetons;
    for (int i = 0; i < 12; ++i) jetons.push_back(connecter("awa"));
    const auto autre = connecter("bakary");
    for (int i = 0; i < 2; ++i) {
        const auto r = appeler("GET", "/api/wifi/snapshot", nullptr, jetons[i]);
        EXPECT_EQ(r.statut, 401);
        EXPECT_EQ(r.corps["erreur"], "Session révoquée par le Propriétaire.");
    }
    for (int i = 2; i < 12; ++i)
        EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jetons[i]).statut, 200);
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, autre).statut, 200)
        << "another account's are its own";
    const auto statut = json::parse(construire_etat_serveur(etat(), true));
    EXPECT_EQ(statut["sessions"].size(), 11u);
    // Revoked on disk too: a restart does not bring them back.
    const auto disque = lire_fichier()["sessions"];
    EXPECT_EQ(
        std::count_if(disque.begin(), disque.end(), [](const json& s) { return s["revoquee"] == true; }), 2);

    for (int i = 0; i < 1'100; ++i) connecter("awa");
    EXPECT_LE(etat().sessions.size(), SESSIONS_ECHUES_GARDEES + SESSIONS_VIVANTES_PAR_COMPTE + 1);
    EXPECT_EQ(json::parse(construire_etat_serveur(etat(), true))["sessions"].size(), 11u);
}

// A device restarted four times is one row on the owner's team screen, its newest session, and
// withdrawing that row withdraws every session the device opened for the account. Pages that give
// no device identifier are listed one row per session, as before.
TEST_F(Sessions, UnAppareilUneLigneEtSonRetraitLeRetireEntier) {
    const auto depuis = [&](const std::string& qui, const json& appareil) {
        const auto r =
            appeler("POST", "/api/wifi/login",
                    {{"identifiant", qui}, {"pin_hash_hex", "pin-" + qui}, {"appareil", appareil}});
        EXPECT_EQ(r.statut, 200);
        avancer(1000);
        return r.corps.value("token", "");
    };
    const std::string a(32, 'a'), b(32, 'b');
    std::vector<std::string> redemarrages;
    for (int i = 0; i < 4; ++i) redemarrages.push_back(depuis("awa", a));
    const auto autre = depuis("awa", b);
    const auto bakary = depuis("bakary", a);
    const auto page1 = depuis("awa", nullptr);
    const auto page2 = depuis("awa", nullptr);
    const auto listees = [&] {
        std::vector<std::string> jetons;
        const auto statut = json::parse(etat_serveur_wifi(rt)->value());
        for (const auto& s : statut["sessions"]) jetons.push_back(s["token"]);
        std::vector<std::string> tirees;
        const auto tirage = json::parse(tirer_mutations_wifi(rt)->value());
        for (const auto& s : tirage["sessions"]) tirees.push_back(s["token"]);
        EXPECT_EQ(tirees, jetons) << "the pull lists the devices as the status does";
        return jetons;
    };
    EXPECT_EQ(listees(), (std::vector<std::string>{redemarrages[3], autre, bakary, page1, page2}));

    ASSERT_TRUE(revoquer_session_wifi(rt, redemarrages[3]).has_value());
    for (const auto& jeton : redemarrages)
        EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).statut, 401);
    for (const auto& jeton : {autre, bakary, page1, page2})
        EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).statut, 200);
    EXPECT_EQ(listees(), (std::vector<std::string>{autre, bakary, page1, page2}));
    // Revoked on disk too, every one of them.
    const auto disque = lire_fichier();
    for (const auto& s : disque["sessions"])
        EXPECT_EQ(s.value("revoquee", false), s.value("appareil", "") == a && s["compte_id"] == "c1") << s;

    // A page without identifier is withdrawn alone, as before.
    ASSERT_TRUE(revoquer_session_wifi(rt, page1).has_value());
    EXPECT_EQ(listees(), (std::vector<std::string>{autre, bakary, page2}));
}

}  // namespace
}  // namespace zorvel::test
