#include "lan/commandes_wifi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "lan/fichier_etat.hpp"
#include "lan/tests/outils.hpp"

using nlohmann::json;
using namespace zorvel;
using zorvel::test::consigner;
using zorvel::test::HoteWifiTest;

namespace {

json upsert(const char* table, json record) {
    return {{"op_uuid", "op"},
            {"record", record},
            {"table", table},
            {"type", "upsert"},
            {"utilisateur", "collab"}};
}
json suppression(const char* table, const char* id) {
    return {{"id", id}, {"op_uuid", "op"}, {"table", table}, {"type", "delete"}, {"utilisateur", "collab"}};
}

json pousser(WifiRuntime& rt, const json& snapshot) {
    const auto r = maj_snapshot_wifi(rt, snapshot.dump());
    EXPECT_TRUE(r.has_value());
    return json::parse(r->value());
}

json tirer(WifiRuntime& rt) { return json::parse(tirer_mutations_wifi(rt)->value()); }

/// Confirms what `tirage` handed over, as the owner does once it is stored.
json confirmer(WifiRuntime& rt, const json& tirage) {
    const auto r =
        confirmer_mutations_wifi(rt, tirage["jusqua"], tirage["comptes_gen"], tirage["invitations_gen"]);
    EXPECT_TRUE(r.has_value());
    return r ? json::parse(r->value()) : json();
}

}  // namespace

using SnapshotWifi = HoteWifiTest;

TEST_F(SnapshotWifi, RejoueLesEcrituresNonTireesSurLesTablesDuProprietaire) {
    struct Cas {
        const char* nom;
        std::vector<json> journal;
        json tables;  // the owner's tables in the snapshot
        json attendu;
    };
    const json ancienne = {{"id", "m1"}, {"nom", "ancien"}};
    const json nouvelle = {{"id", "m1"}, {"nom", "nouveau"}};
    const Cas cas[] = {
        // A table the owner stopped sharing is never created again by a pending write.
        {"upsert d'une table absente: pas de table",
         {upsert("membres", nouvelle)},
         json::object(),
         json::object()},
        {"suppression dans une table absente: pas de table",
         {suppression("membres", "m1")},
         json::object(),
         json::object()},
        {"la ligne du collaborateur remplace la copie du proprietaire",
         {upsert("membres", nouvelle)},
         {{"membres", {ancienne, {{"id", "m2"}}}}},
         {{"membres", {nouvelle, {{"id", "m2"}}}}}},
        {"suppression: les lignes sans id texte restent",
         {suppression("membres", "m1")},
         {{"membres", {ancienne, {{"id", 7}}, {{"nom", "sans id"}}}}},
         {{"membres", {{{"id", 7}}, {{"nom", "sans id"}}}}}},
        {"ordre du journal: upsert puis suppression",
         {upsert("membres", nouvelle), suppression("membres", "m1")},
         {{"membres", {ancienne}}},
         {{"membres", json::array()}}},
        {"table qui n'est pas un tableau: ignoree",
         {upsert("reglages", nouvelle)},
         {{"reglages", {{"a", 1}}}},
         {{"reglages", {{"a", 1}}}}},
        {"entree sans table, type inconnu, upsert sans record",
         {json{{"type", "upsert"}, {"record", nouvelle}}, json{{"table", "x"}, {"type", "purge"}},
          json{{"table", "y"}, {"type", "upsert"}}},
         {{"x", json::array()}, {"y", {ancienne}}},
         {{"x", json::array()}, {"y", {ancienne}}}},
    };
    for (const auto& c : cas) {
        etat().mutations = JournalAttente(c.journal);
        pousser(rt, {{"tables", c.tables}});
        json obtenu = json::object();
        for (const auto& [nom, lignes] : etat().tables) obtenu[nom] = lignes.en_json();
        EXPECT_EQ(obtenu, c.attendu) << c.nom;
        EXPECT_EQ(etat().mutations.en_json(), test::numerotees(c.journal))
            << c.nom << ": le journal ne change pas";
    }
}

TEST_F(SnapshotWifi, ChaqueCleDuBonTypeRemplaceSonChampEtLaRevisionMonte) {
    EXPECT_EQ(pousser(rt, json::object()), (json{{"ok", true}, {"revision", 2}}));
    EXPECT_EQ(etat().app_nom, "ZORVEL");
    EXPECT_EQ(etat().structure, json::object());

    pousser(rt, {{"app_nom", "Club"},
                 {"identifiant_paquet", 5},
                 {"structure", {{"nom", "S"}}},
                 {"tables", {1, 2}},
                 {"tombstones", {{{"id", "t"}}}},
                 {"invitations", {{{"code", "C"}}}}});
    EXPECT_EQ(etat().app_nom, "Club");
    EXPECT_EQ(etat().identifiant_paquet, "com.zorvel.app");
    EXPECT_EQ(etat().structure["nom"], "S");
    EXPECT_TRUE(etat().tables.empty());
    EXPECT_EQ(etat().tombstones.size(), 1u);
    EXPECT_EQ(etat().invitations.size(), 1u);
    EXPECT_EQ(etat().revision, 3u);

    // Valid JSON of another shape: only the revision moves.
    EXPECT_EQ(pousser(rt, json::array({1, 2}))["revision"], 4);
    EXPECT_EQ(etat().app_nom, "Club");
}

TEST_F(SnapshotWifi, TexteInvalideRefuseSansRienToucher) {
    const auto r = maj_snapshot_wifi(rt, "{\"app_nom\":");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("Snapshot JSON invalide : ")) << r.error();
    EXPECT_EQ(r.error().find("[json.exception"), std::string::npos) << r.error();
    EXPECT_EQ(etat().revision, 1u);

    // Nested deeper than the bounded reader allows: refused before any tree is built.
    const auto profond = maj_snapshot_wifi(
        rt, R"({"app_nom":"X","tables":{"t":)" + std::string(63, '[') + std::string(63, ']') + "}}");
    ASSERT_FALSE(profond.has_value());
    EXPECT_EQ(profond.error(), "Snapshot JSON invalide : plus de 64 niveaux d'imbrication");
    EXPECT_EQ(etat().app_nom, "ZORVEL");
    EXPECT_EQ(etat().revision, 1u);
}

TEST_F(SnapshotWifi, RevoqueLesSessionsDesComptesRetiresOuInactifsEtLEcrit) {
    etat().sessions = {json{{"token", "a"}, {"compte_id", "actif"}},
                       json{{"token", "b"}, {"compte_id", "inactif"}},
                       json{{"token", "c"}, {"compte_id", "parti"}}};
    pousser(rt, {{"comptes", {{{"id", "actif"}, {"actif", true}}, {{"id", "inactif"}, {"actif", "true"}}}}});
    EXPECT_FALSE(etat().sessions[0].contains("revoquee"));
    EXPECT_EQ(etat().sessions[1]["revoquee"], true);
    EXPECT_EQ(etat().sessions[2]["revoquee"], true);
    // Written at once, so that a restart cannot revive them from an older file.
    EXPECT_EQ(lire_fichier()["sessions"], json(etat().sessions));

    // A revoked session is never revived, even when its account comes back.
    pousser(rt, {{"comptes", {{{"id", "parti"}, {"actif", true}}}}});
    EXPECT_EQ(etat().sessions[2]["revoquee"], true);
}

// While the host holds changes of its own the owner has not pulled, a snapshot no longer freezes the
// accounts: the owner's list, activity and roles hold at once, the host's credentials and secrets
// stay until pulled.
TEST_F(SnapshotWifi, ComptesFusionnesAvecLesChangementsDeLHote) {
    etat().comptes = {
        json{{"id", "c1"},
             {"actif", true},
             {"role", "gestionnaire"},
             {"reconnect_secret", "neuf"},
             {"pin_hash_hex", "pin-hote"},
             {"premier_acces", false}},
        json{{"id", "c2"}, {"actif", true}, {"role", "gestionnaire"}, {"pin_hash_hex", "pin-c2"}},
        json{{"id", "c3"}, {"actif", true}}};
    etat().invitations = {json{{"code", "X"}, {"statut", "consommee"}}};
    etat().sessions = {json{{"token", "a"}, {"compte_id", "c1"}}, json{{"token", "b"}, {"compte_id", "c2"}},
                       json{{"token", "c"}, {"compte_id", "c3"}}};
    noter_compte_modifie(etat(), "c1");
    etat().invitations_modifiees = true;
    pousser(rt, {{"comptes",
                  {{{"id", "c1"},
                    {"actif", true},
                    {"role", "lecteur"},
                    {"reconnect_secret", "vieux"},
                    {"pin_hash_hex", "pin-proprietaire"},
                    {"premier_acces", true},
                    {"nom_complet", "Awa"}},
                   {{"id", "c2"}, {"actif", false}, {"role", "gestionnaire"}, {"pin_hash_hex", "pin-c2"}}}},
                 {"invitations", json::array()}});
    ASSERT_EQ(etat().comptes.size(), 2u) << "the owner's list holds: c3 is gone";
    EXPECT_EQ(etat().comptes[0]["role"], "lecteur");
    EXPECT_EQ(etat().comptes[0]["nom_complet"], "Awa");
    EXPECT_EQ(etat().comptes[0]["reconnect_secret"], "neuf") << "the host's change, until pulled";
    EXPECT_EQ(etat().comptes[0]["pin_hash_hex"], "pin-hote");
    EXPECT_EQ(etat().comptes[0]["premier_acces"], false);
    EXPECT_EQ(etat().comptes[1]["actif"], false);
    EXPECT_FALSE(etat().sessions[0].contains("revoquee"));
    EXPECT_EQ(etat().sessions[1]["revoquee"], true) << "deactivated: revoked at once";
    EXPECT_EQ(etat().sessions[2]["revoquee"], true) << "removed: revoked at once";
    EXPECT_EQ(etat().invitations.size(), 1u) << "the host's invitations, until pulled";

    // Pulled and confirmed: the next snapshot's values hold whole.
    confirmer(rt, tirer(rt));
    pousser(rt, {{"comptes", {{{"id", "c1"}, {"actif", true}, {"reconnect_secret", "vieux"}}}}});
    EXPECT_EQ(etat().comptes[0]["reconnect_secret"], "vieux");
    EXPECT_FALSE(etat().comptes[0].contains("pin_hash_hex"));
}

using TirageWifi = HoteWifiTest;

// The owner's pull hands over without removing: a pull again before the confirmation (the owner
// crashed, or its transaction failed) gives the same entries under the same numbers; the
// confirmation removes them, and only them.
TEST_F(TirageWifi, RetirerSansConfirmerRendLesMemesEntrees) {
    etat().revision = 9;
    const std::vector<json> journal = {upsert("membres", {{"id", "m1"}}), suppression("membres", "m2")};
    etat().mutations = JournalAttente(journal);
    etat().comptes = {json{{"id", "c1"}}};
    noter_compte_modifie(etat(), "c1");
    etat().invitations = {json{{"code", "X"}}};
    noter_invitations_modifiees(etat());
    etat().sessions = {
        json{{"token", "vivante"}, {"expire_le_ms", maintenant + 1000}, {"derniere_activite_ms", maintenant}},
        json{{"token", "revoquee"},
             {"revoquee", true},
             {"expire_le_ms", maintenant + 1000},
             {"derniere_activite_ms", maintenant}}};

    const auto premier = tirer(rt);
    EXPECT_EQ(premier["mutations"], json(test::numerotees(journal)));
    EXPECT_EQ(premier["jusqua"], 2);
    EXPECT_EQ(premier["encore"], false);
    EXPECT_EQ(premier["comptes_maj"], json::array({{{"id", "c1"}}}));
    EXPECT_EQ(premier["invitations_maj"], json::array({{{"code", "X"}}}));
    EXPECT_EQ(premier["comptes_gen"], 1);
    EXPECT_EQ(premier["invitations_gen"], 1);
    EXPECT_EQ(premier["revision"], 9);
    ASSERT_EQ(premier["sessions"].size(), 1u);
    EXPECT_EQ(premier["sessions"][0]["token"], "vivante");
    EXPECT_EQ(tirer(rt), premier) << "nothing handed over is removed by a pull";
    EXPECT_FALSE(std::filesystem::exists(fichier())) << "a pull writes nothing";

    EXPECT_EQ(confirmer(rt, premier), (json{{"ok", true}, {"reste", 0}}));
    const auto second = tirer(rt);
    EXPECT_EQ(second["mutations"], json::array());
    EXPECT_EQ(second["jusqua"], 0);
    EXPECT_TRUE(second["comptes_maj"].is_null());
    EXPECT_TRUE(second["invitations_maj"].is_null());
    EXPECT_EQ(second["revision"], 9);
    EXPECT_EQ(
        tirer_mutations_wifi(rt)->value().rfind(
            R"({"comptes_gen":1,"comptes_maj":null,"demandes":[],"encore":false,"invitations_gen":1,)", 0),
        0u);
    // On disk too: a restart hands none of it over again.
    const auto disque = lire_fichier();
    EXPECT_EQ(disque["mutations"], json::array());
    EXPECT_EQ(disque["comptes_modifies"], false);
    EXPECT_EQ(disque["invitations_modifiees"], false);
}

// A confirmation that comes late changes nothing it should not: numbers already removed, numbers
// never handed over, and account or invitation changes the host made after the pull it confirms.
TEST_F(TirageWifi, ConfirmationPerimeeNeChangeRien) {
    for (int i = 0; i < 3; ++i) consigner(etat(), suppression("membres", "m1"));
    etat().comptes = {json{{"id", "c1"}}};
    noter_compte_modifie(etat(), "c1");
    noter_invitations_modifiees(etat());
    const auto tirage = tirer(rt);
    ASSERT_EQ(tirage["jusqua"], 3);

    // The host changes an account again meanwhile (a first access): its flag stays up.
    noter_compte_modifie(etat(), "c1");
    consigner(etat(), suppression("membres", "m4"));
    EXPECT_EQ(confirmer(rt, tirage)["reste"], 1);
    EXPECT_TRUE(etat().comptes_modifies);
    EXPECT_EQ(etat().comptes_modifies_ids, std::vector<std::string>{"c1"});
    EXPECT_FALSE(etat().invitations_modifiees) << "no invitation change since: down";
    EXPECT_EQ(tirer(rt)["comptes_maj"], json::array({{{"id", "c1"}}})) << "handed over again";

    // The same confirmation again: already gone, nothing more removed.
    EXPECT_EQ(confirmer(rt, tirage)["reste"], 1);
    // Up to a number no pull handed over: the entry the owner never saw stays.
    ASSERT_TRUE(confirmer_mutations_wifi(rt, 1000, 0, 0).has_value());
    ASSERT_EQ(etat().mutations.size(), 0u) << "the last pull handed number 4 over";
    consigner(etat(), suppression("membres", "m5"));
    ASSERT_TRUE(confirmer_mutations_wifi(rt, 1000, 0, 0).has_value());
    EXPECT_EQ(etat().mutations.size(), 1u);
}

// At most 1,000 entries or 8 MiB at once, oldest first; `encore` tells the owner to pull again
// within the same cycle.
TEST_F(TirageWifi, ParLotsDeMilleEntreesOuHuitMio) {
    for (int i = 0; i < 2500; ++i) consigner(etat(), suppression("membres", "m1"));
    std::vector<std::pair<std::size_t, bool>> lots;
    std::uint64_t attendu = 1;
    for (int n = 0; n < 4; ++n) {
        const auto tirage = tirer(rt);
        lots.emplace_back(tirage["mutations"].size(), tirage["encore"]);
        for (const auto& m : tirage["mutations"]) EXPECT_EQ(m["numero"], attendu++);
        confirmer(rt, tirage);
    }
    EXPECT_EQ(lots, (std::vector<std::pair<std::size_t, bool>>{
                        {1000, true}, {1000, true}, {500, false}, {0, false}}));
}

// The cap in bytes, on the log itself (the pull passes it TIRAGE_MAX_OCTETS): whole entries only,
// and one larger than the cap still goes, alone, or the owner could never receive it.
TEST(JournalAttenteWifi, LesPremieresEntreesTiennentDansLePlafond) {
    JournalAttente journal;
    std::vector<std::uint64_t> tailles;
    for (const std::size_t n : {300u, 300u, 300u, 900u, 10u}) {
        journal.reserver_une_place();
        journal.ajouter(creer_entree_attente({{"id", std::string(n, 'x')}}, journal.prochain_numero()));
        tailles.push_back(journal.entrees().back()->taille);
    }
    const auto numeros = [&](std::size_t max_entrees, std::uint64_t max_octets) {
        std::vector<std::uint64_t> n;
        for (const auto& e : journal.premieres(max_entrees, max_octets)) n.push_back(e->numero);
        return n;
    };
    EXPECT_EQ(numeros(10, tailles[0] + tailles[1]), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(numeros(10, tailles[0] + tailles[1] - 1), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(numeros(2, 1u << 20), (std::vector<std::uint64_t>{1, 2}));
    journal.retirer_jusqua(3);
    EXPECT_EQ(numeros(10, 100), (std::vector<std::uint64_t>{4})) << "larger than the cap: alone";
    EXPECT_EQ(journal.octets(), tailles[3] + tailles[4]);
}

// What the owner confirmed is given back: the log's entries and room at once; the last version of
// each row stays only until the owner's next snapshot (a failed write rebuilds the host's copy from
// it), never more than one per row however many writes were confirmed.
TEST_F(TirageWifi, LaMemoireEstRendueApresConfirmation) {
    pousser(rt, {{"tables", {{"membres", json::array()}}}});
    std::vector<std::weak_ptr<const EntreeAttente>> entrees;
    for (int i = 0; i < 2500; ++i) {
        consigner(etat(), upsert("membres", {{"id", "m" + std::to_string(i % 10)}, {"n", i}}));
        entrees.push_back(etat().mutations.entrees().back());
    }
    for (json tirage = tirer(rt); !tirage["mutations"].empty(); tirage = tirer(rt)) confirmer(rt, tirage);
    EXPECT_EQ(etat().mutations.size(), 0u);
    EXPECT_EQ(etat().mutations.octets(), 0u);
    EXPECT_LE(etat().mutations.entrees().capacity(), 64u);
    const auto vivantes = [&] {
        return std::count_if(entrees.begin(), entrees.end(), [](const auto& e) { return !e.expired(); });
    };
    EXPECT_EQ(vivantes(), 10) << "one per row until the owner's snapshot";
    pousser(rt, {{"tables", {{"membres", json::array()}}}});
    EXPECT_EQ(vivantes(), 0);
}

// A snapshot lays on the owner's tables only what the owner has not confirmed: a confirmed write is
// in the owner's data already, and an owner's later edit of the row must not be undone by it.
TEST_F(TirageWifi, LeSnapshotNeRejoueQueCeQuiNEstPasConfirme) {
    pousser(rt, {{"tables", {{"membres", json::array()}}}});
    consigner(etat(), upsert("membres", {{"id", "m1"}, {"nom", "collaborateur"}}));
    const auto tirage = tirer(rt);
    consigner(etat(), upsert("membres", {{"id", "m2"}, {"nom", "collaborateur"}}));
    pousser(rt, {{"tables", {{"membres", {{{"id", "m1"}, {"nom", "patron"}}}}}}});
    EXPECT_EQ(etat().tables.at("membres").trouver("m1")->at("nom"), "collaborateur")
        << "pulled, not confirmed";
    confirmer(rt, tirage);
    pousser(rt, {{"tables", {{"membres", {{{"id", "m1"}, {"nom", "patron"}}}}}}});
    EXPECT_EQ(etat().tables.at("membres").trouver("m1")->at("nom"), "patron");
    EXPECT_EQ(etat().tables.at("membres").trouver("m2")->at("nom"), "collaborateur");
}

// A push may carry only the tables that changed and keep the others by the text the owner gave with
// them: the host's copy is then the owner's rows of both pushes with the pending log laid on them,
// exactly as a whole push would give, and nothing is kept that the host does not hold from that push.
TEST_F(TirageWifi, SnapshotPartielGardeLesTablesNommeesParLeurJeton) {
    const json m1 = {{"id", "m1"}, {"nom", "patron"}};
    const json r1 = {{"id", "r1"}, {"titre", "rencontre"}};
    const json s1 = {{"id", "s1"}};
    pousser(rt, {{"tables", {{"membres", {m1}}, {"rencontres", {r1}}, {"solidarite", {s1}}}},
                 {"jetons_tables", {{"membres", "jm1"}, {"rencontres", "jr1"}, {"solidarite", "js1"}}}});
    consigner(etat(), upsert("rencontres", {{"id", "r2"}, {"titre", "du collaborateur"}}));
    const auto revision = etat().revision;

    // Membres sent again, rencontres kept, solidarite neither: it goes, as from a whole push.
    const json m1b = {{"id", "m1"}, {"nom", "patron, modifié"}};
    pousser(rt, {{"tables", {{"membres", {m1b}}}},
                 {"jetons_tables", {{"membres", "jm2"}}},
                 {"tables_gardees", {{"rencontres", "jr1"}}}});
    json obtenu = json::object();
    for (const auto& [nom, lignes] : etat().tables) obtenu[nom] = lignes.en_json();
    EXPECT_EQ(obtenu,
              (json{{"membres", {m1b}}, {"rencontres", {r1, {{"id", "r2"}, {"titre", "du collaborateur"}}}}}))
        << "the kept table's pending write stays visible";
    EXPECT_EQ(etat().revision, revision + 1);

    struct Refus {
        const char* nom;
        json snapshot;
    };
    const Refus refus[] = {
        {"jeton d'une autre publication", {{"tables_gardees", {{"membres", "jm1"}, {"rencontres", "jr1"}}}}},
        {"table que l'hôte ne détient plus", {{"tables_gardees", {{"solidarite", "js1"}}}}},
        {"jeton vide", {{"tables", json::object()}, {"tables_gardees", {{"rencontres", ""}}}}},
        {"pas un objet", {{"tables_gardees", json::array({"rencontres"})}}},
        {"jeton d'une table envoyée qui n'est pas un texte", {{"jetons_tables", {{"membres", 3}}}}},
    };
    for (const auto& c : refus) {
        const auto avant = etat().revision;
        const auto r = maj_snapshot_wifi(rt, c.snapshot.dump());
        ASSERT_FALSE(r.has_value()) << c.nom;
        EXPECT_TRUE(r.error().starts_with("Snapshot ")) << c.nom << " : " << r.error();
        EXPECT_EQ(etat().revision, avant) << c.nom << " : nothing changes";
        EXPECT_EQ(etat().tables.size(), 2u) << c.nom;
    }

    // Once the owner confirmed a change of the kept table, its rows may differ from the owner's: the
    // table must be sent.
    const auto tirage = tirer(rt);
    confirmer(rt, tirage);
    const auto apres =
        maj_snapshot_wifi(rt, json{{"tables_gardees", {{"membres", "jm2"}, {"rencontres", "jr1"}}}}.dump());
    ASSERT_FALSE(apres.has_value());
    EXPECT_NE(apres.error().find("« rencontres »"), std::string::npos) << apres.error();
    // Sent and named as kept: the rows sent count. Without `tables`, only the kept tables remain.
    pousser(rt, {{"tables", {{"rencontres", {r1}}}},
                 {"jetons_tables", {{"rencontres", "jr3"}}},
                 {"tables_gardees", {{"membres", "jm2"}, {"rencontres", "jr1"}}}});
    EXPECT_EQ(etat().tables.at("rencontres").en_json(), json::array({r1}));
    pousser(rt, {{"tables_gardees", {{"rencontres", "jr3"}}}});
    ASSERT_EQ(etat().tables.size(), 1u);
    EXPECT_EQ(etat().tables.at("rencontres").en_json(), json::array({r1}));
}

using RevocationWifi = HoteWifiTest;

TEST_F(RevocationWifi, SeulLeJetonExactEstRevoqueEtLeFichierEstToujoursEcrit) {
    const std::string jeton(64, 'a');
    etat().sessions = {json{{"token", jeton}}, json{{"token", jeton.substr(0, 63)}}, json{{"token", ""}},
                       json{{"token", 12}}};
    ASSERT_TRUE(revoquer_session_wifi(rt, "inconnu").has_value());
    EXPECT_TRUE(std::filesystem::exists(fichier())) << "an unknown token still writes the file";
    EXPECT_EQ(revoquer_session_wifi(rt, "").value(), std::nullopt);
    for (const auto& s : etat().sessions) EXPECT_FALSE(s.contains("revoquee")) << s;

    revoquer_session_wifi(rt, jeton);
    EXPECT_EQ(etat().sessions[0]["revoquee"], true);
    for (std::size_t i = 1; i < etat().sessions.size(); ++i)
        EXPECT_FALSE(etat().sessions[i].contains("revoquee"));
    EXPECT_EQ(lire_fichier()["sessions"][0]["revoquee"], true);
}

class DecisionWifi : public HoteWifiTest {
protected:
    void SetUp() override {
        HoteWifiTest::SetUp();
        etat().comptes = {json{{"id", "c1"},
                               {"identifiant", "awa"},
                               {"nom_complet", "Awa D."},
                               {"actif", true},
                               {"extra", 1}},
                          json{{"id", "c2"}, {"actif", false}}};
        etat().invitations = {json{{"code", "K7"}, {"collaborateur_id", "c1"}, {"statut", "active"}},
                              json{{"code", "K7"}, {"identifiant", "AWA"}, {"statut", "consommee"}},
                              json{{"code", "Z1"}, {"collaborateur_id", "c1"}, {"statut", "active"}},
                              // Another account's invitation that happens to carry the same code.
                              json{{"code", "K7"}, {"collaborateur_id", "c2"}, {"statut", "active"}}};
        etat().demandes = {demande("dem-1", "c1"), demande("dem-2", "c2"), demande("dem-3", "absent")};
    }
    json demande(const char* id, const char* compte) {
        return {{"id", id},
                {"code", "K7"},
                {"collaborateur_id", compte},
                {"device_label", "Tablette"},
                {"statut", "en_attente"},
                {"cree_le_ms", maintenant}};
    }
    json decider(const std::string& id, bool accepter) {
        return json::parse(decider_demande_wifi(rt, id, accepter)->value());
    }
};

TEST_F(DecisionWifi, AccepterCreeUneSessionConsommeLesInvitationsEtEcritLeFichier) {
    rt.actif->store(true);
    const auto statut = decider(" \u00A0dem-1\u3000\n", true);
    const auto& d = etat().demandes[0];
    EXPECT_EQ(d["statut"], "acceptee");
    ASSERT_EQ(etat().sessions.size(), 1u);
    const auto& s = etat().sessions[0];
    EXPECT_EQ(d["token"], s["token"]);
    EXPECT_EQ(s["compte_id"], "c1");
    EXPECT_EQ(s["nom_complet"], "Awa D.");
    EXPECT_EQ(s["role"], "operateur");
    EXPECT_EQ(s["device_label"], "Tablette");
    EXPECT_EQ(s["expire_le_ms"], maintenant + 86'400'000);
    const auto secret = etat().comptes[0]["reconnect_secret"];
    EXPECT_EQ(d["reconnect_secret"], secret);
    EXPECT_EQ(secret.get<std::string>().size(), 64u);
    EXPECT_EQ(etat().comptes[0]["extra"], 1);
    EXPECT_TRUE(etat().comptes_modifies);
    EXPECT_EQ(etat().invitations[0]["statut"], "consommee");
    EXPECT_EQ(etat().invitations[2]["statut"], "active");
    EXPECT_EQ(etat().invitations[3]["statut"], "active") << "another account's invitation is left alone";
    EXPECT_TRUE(etat().invitations_modifiees);
    EXPECT_EQ(lire_fichier()["sessions"].size(), 1u);
    EXPECT_EQ(statut["actif"], true);
    EXPECT_EQ(statut["sessions"].size(), 1u);
    EXPECT_EQ(statut["demandes"].size(), 2u) << "the decided request is no longer pending";

    // Deciding again: the secret is reused, a second session is made and the request holds its token.
    decider("dem-1", true);
    ASSERT_EQ(etat().sessions.size(), 2u);
    EXPECT_EQ(etat().comptes[0]["reconnect_secret"], secret);
    EXPECT_EQ(etat().demandes[0]["token"], etat().sessions[1]["token"]);
    EXPECT_NE(etat().sessions[0]["token"], etat().sessions[1]["token"]);
}

TEST_F(DecisionWifi, UnSecretExistantEstGardeSansMarquerLesComptes) {
    etat().comptes[0]["reconnect_secret"] = "deja-la";
    decider("dem-1", true);
    EXPECT_EQ(etat().demandes[0]["reconnect_secret"], "deja-la");
    EXPECT_FALSE(etat().comptes_modifies);
}

TEST_F(DecisionWifi, CompteInactifOuAbsentRefuseSansRienDAutre) {
    for (const char* id : {"dem-2", "dem-3"}) {
        decider(id, true);
        EXPECT_EQ(etat().demandes[id == std::string("dem-2") ? 1 : 2]["statut"], "refusee") << id;
    }
    EXPECT_TRUE(etat().sessions.empty());
    EXPECT_EQ(etat().invitations[0]["statut"], "active");
    EXPECT_FALSE(etat().invitations_modifiees);
    // The refusals are the host's own change: on disk, so a restart keeps them.
    EXPECT_EQ(lire_fichier()["demandes"][1]["statut"], "refusee");
}

TEST_F(DecisionWifi, RefuserAnnuleLesInvitationsDuCodeDeCeCompte) {
    const auto statut = decider("dem-1", false);
    EXPECT_EQ(etat().demandes[0]["statut"], "refusee");
    EXPECT_EQ(etat().invitations[0]["statut"], "annulee");
    EXPECT_EQ(etat().invitations[1]["statut"], "annulee");
    EXPECT_EQ(etat().invitations[2]["statut"], "active");
    EXPECT_EQ(etat().invitations[3]["statut"], "active");
    EXPECT_TRUE(etat().invitations_modifiees);
    EXPECT_TRUE(etat().sessions.empty());
    EXPECT_EQ(lire_fichier()["invitations"][0]["statut"], "annulee");
    EXPECT_EQ(statut["actif"], false);
    EXPECT_EQ(statut["url_base"], "");
}

TEST_F(DecisionWifi, DemandeInconnueNeChangeRien) {
    const auto avant = etat().demandes;
    decider("dem-9", true);
    decider("", false);
    EXPECT_EQ(etat().demandes, avant);
    EXPECT_FALSE(etat().invitations_modifiees);
}

TEST(CommandesLan, EnregistreesAvecLeursArguments) {
    TableCommandes table;
    enregistrer_commandes_lan(table);
    const std::map<std::string, std::vector<std::string>> attendu = {
        {"arreter_serveur_wifi", {}},
        {"confirmer_mutations_wifi", {"jusqua", "comptesGen", "invitationsGen"}},
        {"decider_demande_wifi", {"demandeId", "accepter"}},
        {"etat_serveur_wifi", {}},
        {"maj_snapshot_wifi", {"snapshotJson"}},
        {"revoquer_session_wifi", {"token"}},
        {"tirer_mutations_wifi", {}},
    };
    for (const auto& [nom, cles] : attendu) {
        const auto* def = table.trouver(nom);
        ASSERT_NE(def, nullptr) << nom;
        std::vector<std::string> obtenues;
        for (const auto& a : def->arguments) obtenues.push_back(a.cle);
        EXPECT_EQ(obtenues, cles) << nom;
        EXPECT_EQ(def->mode, ModeExecution::fil_principal) << nom;
    }
    EXPECT_EQ(table.trouver("decider_demande_wifi")->arguments[1].type, TypeArgument::booleen);
    for (const auto& a : table.trouver("confirmer_mutations_wifi")->arguments)
        EXPECT_EQ(a.type, TypeArgument::entier) << a.cle;

    // Stopping only clears the flag and keeps the state.
    auto rt = creer_wifi_runtime();
    rt.actif->store(true);
    rt.etat_hote->etat.revision = 5;
    EXPECT_EQ(arreter_serveur_wifi(rt).value(), std::nullopt);
    EXPECT_FALSE(rt.actif->load());
    EXPECT_EQ(json::parse(etat_serveur_wifi(rt)->value())["revision"], 5);
}
