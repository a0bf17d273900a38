// Snapshot and mutations: stale writes, roles, idempotence, tables a device may write, the pending
// log and what reaches the state file.

#include "lan/routes/donnees.hpp"

#include <gtest/gtest.h>

#include "lan/commandes_wifi.hpp"
#include "lan/routes/commun.hpp"
#include "lan/routes/tests/outils_donnees.hpp"

namespace zorvel::test {
namespace {

using nlohmann::json;

// The account in the reply is a copy with its PIN hash emptied rather than removed, and a table
// the fixture does not fill is still sent, as an empty array.
TEST_F(Donnees, SnapshotDonneLaCopieDeTravail) {
    etat().tombstones = {{{"id", "x"}, {"table", TABLE}}};
    auto r = appeler("GET", "/api/wifi/snapshot", nullptr, jeton);
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps["ok"], true);
    EXPECT_EQ(r.corps["tables"][TABLE], etat().tables[TABLE].en_json());
    EXPECT_EQ(r.corps["tables"]["evenements_farnolt"], json::array());
    EXPECT_EQ(r.corps["tombstones"], json(etat().tombstones));
    EXPECT_EQ(r.corps["compte"]["identifiant"], "awa");
    EXPECT_EQ(r.corps["compte"]["pin_hash_hex"], "");
    EXPECT_EQ(r.corps["revision"], etat().revision);
}

// The whole reply, cut into shared parts and put back together, must match byte for byte what
// `reponse_json` produces for the same object. That covers key order (the expected keys are listed
// sorted), escaping of quotes, `</script>` and U+2028, and non-ASCII table names.
TEST_F(Donnees, SnapshotEcritCommeLaBibliothequeJson) {
    // Table names whose byte order differs from a naive order, and hostile text in the values.
    etat().tables["Zèbre"] = json::array({{{"id", "é\"</script>\u2028"}}});
    etat().tables["ábaque"] = json::array();
    etat().tables["A"] = json::object();
    etat().tombstones = {{{"id", "x"}, {"table", TABLE}}, {{"id", "y"}, {"table", "A"}}};
    etat().structure = {{"nomOrganisme", "Club \"Ndiaye\""}, {"logo", nullptr}};
    // The tables were changed directly in the state, so the change has to be marked; otherwise the
    // shared bytes built before it would still be served.
    marquer_donnees_changees(etat());
    const auto attendu = [&] {
        json tables = json::object();
        for (const auto& [nom, lignes] : etat().tables) tables[nom] = lignes.en_json();
        // `seq_appareil` is 0 here because this session was opened without a device.
        return reponse_json(200, {{"compte", copier_compte_sans_secrets(etat().comptes[0])},
                                  {"ok", true},
                                  {"revision", etat().revision},
                                  {"seq_appareil", 0},
                                  {"structure", etat().structure},
                                  {"tables", tables},
                                  {"tombstones", etat().tombstones}})
            .corps;
    };
    const auto obtenu = [&] {
        RequeteWifi requete;
        requete.methode = "GET";
        requete.chemin_requete = "/api/wifi/snapshot";
        requete.jeton_porteur = jeton;
        return corps_entier(repondre_requete_wifi(requete, ContexteHttp{rt, table_routes_wifi(), {}}));
    };
    EXPECT_EQ(obtenu(), attendu());
    // The same byte-for-byte match must hold with no tables and no tombstones at all.
    etat().tombstones.clear();
    etat().tables.clear();
    marquer_donnees_changees(etat());
    EXPECT_EQ(obtenu(), attendu());
}

// The end of the data's replies is built once per change and shared until the next one; every change, the
// owner's snapshot with its replay of the pending log included, gives the next reply new bytes.
TEST_F(Donnees, SnapshotPartageJusquAuChangementSuivant) {
    // `fin_snapshot` is a shared handle, so comparing two handles tells whether two replies reuse
    // the very same bytes.
    const auto octets = [&](const std::string& qui) {
        RequeteWifi requete;
        requete.methode = "GET";
        requete.chemin_requete = "/api/wifi/snapshot";
        requete.jeton_porteur = qui;
        return repondre_requete_wifi(requete, ContexteHttp{rt, table_routes_wifi(), {}}).fin_snapshot;
    };
    const auto texte = [&](const std::string& qui) { return octets(qui)->texte(); };
    const auto premier = octets(jeton);
    ASSERT_TRUE(premier);
    // The account is not part of the shared end, so a second account's reply points at the same
    // object.
    EXPECT_EQ(octets(connecter("bakary")), premier) << "another device shares the same bytes";
    ASSERT_EQ(muter(upsert("op-1", "m1")).statut, 200);
    const auto apres_ecriture = octets(jeton);
    EXPECT_NE(apres_ecriture, premier);
    EXPECT_NE(apres_ecriture->texte().find(R"("nom":"op-1")"), std::string::npos);
    ASSERT_EQ(muter(suppression("op-2", "m2")).statut, 200);
    // Once m2 is deleted, no row with id m2 followed by its name is left in the text.
    EXPECT_EQ(texte(jeton).find(R"("id":"m2","nom")"), std::string::npos);

    // The owner's snapshot, then a read-back of the pending log at a start: each is a change.
    ASSERT_TRUE(maj_snapshot_wifi(rt, json{{"tables", {{TABLE, json::array()}}}}.dump()).has_value());
    EXPECT_NE(texte(jeton).find(R"("nom":"op-1")"), std::string::npos) << "pending write replayed";
    // Pulling and then confirming up to `jusqua` empties the log, so the next owner snapshot has
    // nothing left to replay.
    const auto tirage = json::parse(tirer_mutations_wifi(rt)->value());
    ASSERT_TRUE(confirmer_mutations_wifi(rt, tirage["jusqua"], 0, 0).has_value());
    ASSERT_TRUE(maj_snapshot_wifi(rt, json{{"tables", {{TABLE, json::array()}}}}.dump()).has_value());
    EXPECT_EQ(texte(jeton).find(R"("nom":"op-1")"), std::string::npos);
}

// A device that sends back the tag of the reply it holds gets 304 and no body while its account,
// the revision and the data stay the same; any of them changing gives the whole reply again.
TEST_F(Donnees, SnapshotInchangeRepondSansCorps) {
    // `etiquette_connue` carries the tag the device already holds; an empty text means it holds
    // none.
    const auto lire = [&](const std::string& qui, const std::string& connue) {
        RequeteWifi requete;
        requete.methode = "GET";
        requete.chemin_requete = "/api/wifi/snapshot";
        requete.jeton_porteur = qui;
        requete.etiquette_connue = connue;
        return repondre_requete_wifi(requete, ContexteHttp{rt, table_routes_wifi(), {}});
    };
    const auto premier = lire(jeton, "");
    ASSERT_EQ(premier.statut, 200);
    const std::string etiquette = premier.etiquette;
    // The tag has 34 characters: 32 between two quote marks, which is why the 32-character
    // substring further down no longer matches.
    ASSERT_EQ(etiquette.size(), 34u);
    EXPECT_NE(tete_reponse_http(premier).find("\r\nETag: " + etiquette + "\r\n"), std::string::npos);

    // An exact tag, the same tag with a weak `W/` prefix, and a list that contains it all count as
    // a match.
    for (const std::string& connue : {etiquette, "W/" + etiquette, "\"autre\", " + etiquette}) {
        const auto r = lire(jeton, connue);
        EXPECT_EQ(r.statut, 304) << connue;
        EXPECT_EQ(r.taille_corps(), 0u) << connue;
        EXPECT_EQ(r.etiquette, etiquette) << connue;
        EXPECT_TRUE(tete_reponse_http(r).starts_with("HTTP/1.1 304 Not Modified\r\n"));
    }
    // A wildcard, another tag, and the bare inner text without quotes do not match, so the full
    // reply comes back.
    for (const std::string& connue : {std::string("*"), std::string("\"autre\""), etiquette.substr(1, 32)})
        EXPECT_EQ(lire(jeton, connue).statut, 200) << connue;

    // Another account's reply is another reply; a token that is not a session learns nothing.
    const auto autre = lire(connecter("bakary"), etiquette);
    EXPECT_EQ(autre.statut, 200);
    EXPECT_NE(autre.etiquette, etiquette);
    // The bearer check runs before the tag is compared, so an unknown token gets 401 and not 304.
    EXPECT_EQ(lire("inconnu", etiquette).statut, 401);

    ASSERT_EQ(muter(upsert("op-1", "m1")).statut, 200);
    const auto apres = lire(jeton, etiquette);
    ASSERT_EQ(apres.statut, 200);
    EXPECT_NE(apres.etiquette, etiquette);
    EXPECT_NE(corps_entier(apres).find(R"("nom":"op-1")"), std::string::npos);
    // The new tag is matched again once it is the current one.
    EXPECT_EQ(lire(jeton, apres.etiquette).statut, 304);
}

// Two devices edit m1 from version 3.
TEST_F(EcritureObsolete, EcritureConcurrenteDetectee) {
    // The base of 3 matches the stored version of m1, so the write is accepted and the version
    // becomes 4. The row keeps its creation time and records the op_uuid.
    auto r = muter(upsert("op-1", "m1", 3));
    ASSERT_EQ(r.statut, 200) << r.corps.dump();
    EXPECT_EQ(r.corps["record"]["version_enregistrement"], 4);
    EXPECT_EQ(r.corps["record"]["cree_le"], "2026-01-02T00:00:00.000Z") << "creation time kept";
    EXPECT_EQ(r.corps["record"]["op_uuid"], "op-1");
    EXPECT_EQ(r.corps["record"]["est_formation"], false);
    EXPECT_EQ(r.corps["revision"], 2);

    // The second device still claims base 3, but m1 is now at 4. The reply is 409 with the current
    // row and revision, and the stored row is left unchanged.
    r = muter(upsert("op-2", "m1", 3));
    EXPECT_EQ(r.statut, 409);
    EXPECT_EQ(r.corps, (json{{"conflict", true},
                             {"current", ligne("m1")},
                             {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                             {"ok", false},
                             {"revision", 2}}));
    EXPECT_EQ(ligne("m1")["version_enregistrement"], 4);

    // With the helper's fourth argument set, the same stale base is accepted and the version goes
    // on to 5.
    r = muter(upsert("op-2", "m1", 3, true));
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(ligne("m1")["version_enregistrement"], 5);
    EXPECT_EQ(ligne("m1")["nom"], "op-2");
}

// The cases run in order on the same row m2. A base above the stored version wins: 7 gives 8. A
// missing, negative or fractional base is ignored and the stored version is raised by one: 9, 10,
// 11. A new id starts at 1 whatever base it claims.
TEST_F(Donnees, NouvelleVersion) {
    const struct {
        const char* nom;
        std::string id;
        json base;
        int attendue;
    } cas[] = {
        {"base au-dessus de la version stockée", "m2", 7, 8},
        {"sans base", "m2", nullptr, 9},
        {"base négative", "m2", -1, 10},
        {"base fractionnaire", "m2", 2.5, 11},
        {"id nouveau, base 12", "m9", 12, 1},
    };
    int op = 0;
    for (const auto& c : cas) {
        const auto r = muter(upsert("op-v" + std::to_string(++op), c.id, c.base));
        ASSERT_EQ(r.statut, 200) << c.nom << r.corps.dump();
        EXPECT_EQ(r.corps["record"]["version_enregistrement"], c.attendue) << c.nom;
    }
    EXPECT_EQ(etat().tables[TABLE].en_json().back()["id"], "m9") << "a new row goes at the end";
}

// A repeated op_uuid is answered as idempotent with the current revision, even with another record
// or another type. Nothing is applied again and no second pending entry is written.
TEST_F(Rejeu, MemeOpUuidAppliqueUneFois) {
    ASSERT_EQ(muter(upsert("op-1", "m1")).statut, 200);
    const auto avant = etat().tables;
    auto r = muter(upsert("op-1", "m2"));
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps, (json{{"idempotent", true}, {"ok", true}, {"revision", 2}}));
    EXPECT_EQ(muter(suppression("op-1", "m2")).corps["idempotent"], true);
    EXPECT_EQ(etat().tables, avant);
    EXPECT_EQ(etat().mutations.size(), 1u);
}

// `connecter` opens a session for each account; the fixture gives bakary the operator role and
// coumba the reader role.
TEST_F(EcritureHorsDroits, RolesLusSurLeCompteActuel) {
    const auto operateur = connecter("bakary");
    const auto lecteur = connecter("coumba");
    const std::string lecture = "Rôle Lecteur : accès strictement en lecture seule.";
    const std::string suppr = "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.";
    ASSERT_EQ(muter(upsert("op-1", "m1"), jeton).statut, 200);

    const struct {
        const char* nom;
        const std::string& qui;
        json corps;
        int statut;
        std::string erreur;
    } cas[] = {
        {"lecteur écrit", lecteur, upsert("op-2", "m1"), 403, lecture},
        {"lecteur renvoie une opération appliquée", lecteur, upsert("op-1", "m1"), 403, lecture},
        {"lecteur supprime", lecteur, suppression("op-3", "m1"), 403, lecture},
        {"opérateur supprime", operateur, suppression("op-4", "m1"), 403, suppr},
        {"opérateur écrit", operateur, upsert("op-5", "m1"), 200, ""},
        {"gestionnaire supprime", jeton, suppression("op-6", "m2"), 200, ""},
    };
    for (const auto& c : cas) {
        const auto r = muter(c.corps, c.qui);
        EXPECT_EQ(r.statut, c.statut) << c.nom << r.corps.dump();
        if (!c.erreur.empty()) EXPECT_EQ(r.corps, (json{{"erreur", c.erreur}, {"ok", false}})) << c.nom;
    }
    // The owner makes the operator a reader: refused at once, without logging in again.
    json snapshot = {{"comptes", etat().comptes}};
    // Index 1 of `comptes` is the operator's account; the owner's snapshot changes its role.
    snapshot["comptes"][1]["role"] = "lecteur";
    ASSERT_TRUE(maj_snapshot_wifi(rt, snapshot.dump()).has_value());
    // The bearer check copies the account as the host holds it now, so the new role applies to the
    // open session at once.
    EXPECT_EQ(muter(upsert("op-7", "m1"), operateur).corps["erreur"], lecture);
    // An account without a role reads only.
    etat().comptes[0].erase("role");
    EXPECT_EQ(muter(upsert("op-8", "m1")).corps["erreur"], lecture);
}

// A table that is not in the snapshot is refused before anything is recorded. No pending entry is
// written, no op_uuid is remembered, the revision does not move, and no table is created under
// that name.
TEST_F(EcritureHorsDroits, TablesHorsSnapshotRefusees) {
    const auto revision = etat().revision;
    for (const std::string table : {"comptes", "journal_audit", "nouvelle_table"}) {
        json corps = upsert("op-" + table, "x");
        corps["table"] = table;
        auto r = muter(corps);
        EXPECT_EQ(r.statut, 403) << table;
        EXPECT_EQ(r.corps, (json{{"erreur", "Table non autorisée."}, {"ok", false}})) << table;
        corps = suppression("op-s-" + table, "x");
        corps["table"] = table;
        EXPECT_EQ(muter(corps).statut, 403) << table;
    }
    EXPECT_TRUE(etat().mutations.empty());
    EXPECT_TRUE(etat().applied_op_uuids.empty());
    EXPECT_FALSE(etat().tables.contains("comptes"));
    EXPECT_EQ(etat().revision, revision);
}

TEST_F(Donnees, TableQuiNEstPasUneListe) {
    // The table is an object instead of a list of rows.
    etat().tables["bizarre"] = json{{"id", "x"}};
    const auto avant = etat();
    json corps = upsert("op-1", "x");
    corps["table"] = "bizarre";
    auto r = muter(corps);
    EXPECT_EQ(r.statut, 400);
    EXPECT_EQ(r.corps["ok"], false);
    // A 400 on a malformed table leaves tables, remembered operations and revision exactly as they
    // were.
    EXPECT_EQ(etat().tables, avant.tables);
    EXPECT_EQ(etat().applied_op_uuids, avant.applied_op_uuids);
    EXPECT_EQ(etat().revision, avant.revision);
    // The route still serves: a later valid write goes through.
    EXPECT_EQ(muter(upsert("op-2", "m1")).statut, 200);
}

// Each body is rejected with 400 and its own text. An empty table, a missing op_uuid and a body
// that is not an object all share the same message, and none of them reaches the pending log or
// the revision.
TEST_F(Donnees, CorpsIncomplets) {
    json sans_record = upsert("op-3", "m1");
    sans_record["record"] = "texte";
    json sans_id = upsert("op-4", "m1");
    sans_id["record"].erase("id");
    json id_vide = suppression("op-5", "");
    json table_vide = upsert("op-1", "m1");
    table_vide["table"] = "";
    json type_inconnu = upsert("op-6", "m1");
    type_inconnu["type"] = "patch";
    const struct {
        const char* nom;
        json corps;
        const char* erreur;
    } cas[] = {
        {"table vide", table_vide, "Paramètres de mutation incomplets (table/op_uuid)."},
        {"op_uuid absent", json{{"type", "upsert"}, {"table", TABLE}},
         "Paramètres de mutation incomplets (table/op_uuid)."},
        {"corps illisible", json("x"), "Paramètres de mutation incomplets (table/op_uuid)."},
        {"record absent", sans_record, "Enregistrement manquant."},
        {"id absent", sans_id, "Identifiant d'enregistrement manquant."},
        {"suppression sans id", id_vide, "Identifiant à supprimer manquant."},
        {"type inconnu", type_inconnu, "Type de mutation inconnu."},
    };
    for (const auto& c : cas) {
        const auto r = muter(c.corps);
        EXPECT_EQ(r.statut, 400) << c.nom;
        EXPECT_EQ(r.corps, (json{{"erreur", c.erreur}, {"ok", false}})) << c.nom;
    }
    EXPECT_TRUE(etat().mutations.empty());
    // The fixture starts at revision 1, so this shows no rejected body moved it.
    EXPECT_EQ(etat().revision, 1u);
}

TEST_F(Donnees, SuppressionEtTombstones) {
    maintenant = 1'772'874'301'042;  // 2026-03-07T09:05:01.042Z
    // A new session is opened after the clock moves, since the bearer check revokes a session idle
    // for over five minutes.
    jeton = connecter("awa");
    auto r = muter(suppression("op-1", "m1"));
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps, (json{{"ok", true}, {"revision", 2}}));
    EXPECT_TRUE(ligne("m1").is_null());
    // The deletion's op_uuid is the tombstone's identity.
    const json tombstone = {{"deleted_at", "2026-03-07T09:05:01.042Z"},
                            {"deleted_by", "awa"},
                            {"id", "m1"},
                            {"op_uuid", "op-1"},
                            {"table", TABLE}};
    // The tombstone records when the deletion happened, as an ISO text with milliseconds from the
    // clock, and which account made it, by its identifier.
    EXPECT_EQ(etat().tombstones, std::vector<json>{tombstone});

    // An id the table does not hold: still a tombstone, still a new revision; one per table and id.
    EXPECT_EQ(muter(suppression("op-2", "absent")).corps["revision"], 3);
    // Deleting m1 a second time replaces its tombstone instead of adding one, so two tombstones
    // remain.
    EXPECT_EQ(muter(suppression("op-3", "m1")).corps["revision"], 4);
    EXPECT_EQ(etat().tombstones.size(), 2u);

    // Writing the row again lifts its tombstone.
    ASSERT_EQ(muter(upsert("op-4", "m1")).statut, 200);
    EXPECT_EQ(etat().tombstones.size(), 1u);
    EXPECT_EQ(etat().tombstones[0]["id"], "absent");
    // The restored row takes the current clock as its modification time.
    EXPECT_EQ(ligne("m1")["modifie_le"], "2026-03-07T09:05:01.042Z");
}

TEST_F(Donnees, JournalEnAttenteEtFichierEtat) {
    // With no identifier on the account, the pending entries name the user `collab`.
    etat().comptes[0].erase("identifiant");
    ASSERT_EQ(muter(upsert("op-1", "m1")).statut, 200);
    ASSERT_EQ(muter(suppression("op-2", "m2")).statut, 200);
    ASSERT_EQ(etat().mutations.size(), 2u);
    EXPECT_EQ(etat().mutations[0]["utilisateur"], "collab");
    EXPECT_EQ(etat().mutations[0]["record"], ligne("m1"));
    // A delete entry has no record. It carries the stored version of m2 as `base_version`, and the
    // log numbers entries from 1.
    EXPECT_EQ(etat().mutations[1], (json{{"base_version", 3},
                                         {"id", "m2"},
                                         {"numero", 2},
                                         {"op_uuid", "op-2"},
                                         {"table", TABLE},
                                         {"type", "delete"},
                                         {"utilisateur", "collab"}}));
    // The state file holds the remembered op_uuids in order and the revision after the two writes.
    const auto fichier_json = lire_fichier();
    EXPECT_EQ(fichier_json["applied_op_uuids"], (json{"op-1", "op-2"}));
    EXPECT_EQ(fichier_json["revision"], 3);
}

// Stale delete: the pending entry says which version the deletion was made from, so that the owner's
// side keeps an edit the deleting device never saw; a device's claim never goes above this copy's row.
TEST_F(Donnees, SuppressionPorteLaVersionDeBase) {
    struct Cas {
        const char* nom;
        json base;
        const char* id;
        json attendu;
    };
    // A lower claimed base is kept as is. A missing base takes the copy's version. A higher claim
    // is cut down to the copy's version: 9 against 5 gives 5. A row the copy lacks gets no
    // `base_version`. A base sent as text is ignored, and a row without a version counts as
    // version 1.
    const Cas cas[] = {
        {"version vue plus ancienne", 2, "m1", 2},
        {"page sans version : celle de la copie", nullptr, "m2", 3},
        {"version annoncée au-dessus de la copie", 9, "m3", 5},
        {"fiche absente : version annoncée invérifiable", 4, "absent-1", nullptr},
        {"fiche absente, page sans version", nullptr, "absent-2", nullptr},
        {"version illisible", "2", "m4", 1},
    };
    // Rows m3 and m4 are written straight into the copy, m3 at version 5 and m4 with no version at
    // all.
    etat().tables.at(TABLE).ecrire("m3", {{"id", "m3"}, {"version_enregistrement", 5}});
    etat().tables.at(TABLE).ecrire("m4", {{"id", "m4"}});
    int n = 0;
    for (const auto& c : cas) {
        ASSERT_EQ(muter(suppression("op-b" + std::to_string(++n), c.id, c.base)).statut, 200) << c.nom;
        const json& entree = etat().mutations.back();
        EXPECT_EQ(entree.contains("base_version") ? entree["base_version"] : json(), c.attendu) << c.nom;
    }
}

// One cap for every remembered operation and for tombstones, however the writes come: 10,000 deletes
// of ids that never existed leave the newest 1,000 operations and 2,000 tombstones.
TEST_F(Donnees, OperationsEtTombstonesPlafonnees) {
    // 1001 old op_uuids plus the delete make 1002; the cap of 1000 drops the two oldest, so
    // `vieux-2` is first.
    for (int i = 0; i < 1001; ++i) etat().applied_op_uuids.push_back("vieux-" + std::to_string(i));
    ASSERT_EQ(muter(suppression("op-s", "m2")).statut, 200);
    EXPECT_EQ(etat().applied_op_uuids.size(), 1000u) << "a delete cuts too";
    EXPECT_EQ(etat().applied_op_uuids.front(), "vieux-2");
    // 2500 tombstones plus the new one make 2501; keeping the newest 2000 drops t0 to t500, so
    // t501 is first and the new tombstone is last.
    for (int i = 0; i < 2500; ++i)
        etat().tombstones.push_back({{"id", "t" + std::to_string(i)}, {"table", TABLE}});
    ASSERT_EQ(muter(suppression("op-t", "absent")).statut, 200);
    ASSERT_EQ(etat().tombstones.size(), 2000u);
    EXPECT_EQ(etat().tombstones.front()["id"], "t501") << "the oldest go first";
    EXPECT_EQ(etat().tombstones.back()["id"], "absent");
    // An upsert is capped the same way; its op_uuid is appended as the newest.
    ASSERT_EQ(muter(upsert("op-u", "m1")).statut, 200);
    EXPECT_EQ(etat().applied_op_uuids.back(), "op-u");
    EXPECT_EQ(etat().applied_op_uuids.size(), 1000u);
}

// The pending log is capped, entries handed to the owner and not yet confirmed included: past it a
// write waits for the owner's confirmation (503), and nothing is lost.
TEST_F(Donnees, JournalEnAttentePlafonne) {
    const std::string attente = "Le poste du patron doit d'abord récupérer les modifications en attente.";
    // The log is filled to its entry cap with `consigner`, bypassing the route.
    for (std::size_t i = 0; i < JOURNAL_ATTENTE_MAX_ENTREES; ++i)
        consigner(etat(), {{"op_uuid", "x"}, {"table", TABLE}, {"type", "delete"}, {"id", "x"}});
    auto r = muter(upsert("op-plein", "m1"));
    EXPECT_EQ(r.statut, 503);
    EXPECT_EQ(r.corps, (json{{"erreur", attente}, {"ok", false}}));
    // The refused write is not applied: m1 keeps the name the fixture gave it, and the log does
    // not grow.
    EXPECT_EQ(ligne("m1")["nom"], "Diallo");
    EXPECT_EQ(etat().mutations.size(), JOURNAL_ATTENTE_MAX_ENTREES);
    // Pulling hands the entries over but frees no room; only the confirmation does.
    const auto tirage = json::parse(tirer_mutations_wifi(rt)->value());
    EXPECT_EQ(muter(upsert("op-plein", "m1")).statut, 503) << "handed over, not yet confirmed: still counted";
    ASSERT_TRUE(confirmer_mutations_wifi(rt, tirage["jusqua"], 0, 0).has_value());
    // The refused op_uuid was never remembered, so after confirmation the same operation is
    // applied as new.
    EXPECT_EQ(muter(upsert("op-plein", "m1")).statut, 200) << "once confirmed, the same write goes through";

    // In bytes: 64 MiB of pending records at most.
    ASSERT_TRUE(confirmer_mutations_wifi(rt, etat().mutations.dernier_numero(), 0, 0).has_value());
    auto gros = std::make_shared<EntreeAttente>();
    gros->numero = etat().mutations.prochain_numero();
    // The entry is counted at 10 bytes below the byte cap without holding that much data. Any new
    // upsert or delete then goes over the cap and gets 503.
    gros->taille = JOURNAL_ATTENTE_MAX_OCTETS - 10;  // counted as if it were that large
    etat().mutations.reserver_une_place();
    etat().mutations.ajouter(gros);
    EXPECT_EQ(muter(upsert("op-gros", "m2")).statut, 503);
    EXPECT_EQ(muter(suppression("op-gros-s", "m2")).statut, 503);
}

// Rights are an allow-list of the exact role texts: any other spelling is a reader's.
TEST_F(EcritureHorsDroits, DroitsParListeBlancheDesRoles) {
    const std::string lecture = "Rôle Lecteur : accès strictement en lecture seule.";
    const std::string suppr = "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.";
    const struct {
        json role;
        int ecrire;
        int supprimer;
    } cas[] = {
        {"proprietaire", 200, 200},
        {"gestionnaire", 200, 200},
        {"operateur", 200, 403},
        {"lecteur", 403, 403},
        {"Lecteur", 403, 403},
        {"LECTEUR ", 403, 403},
        {"", 403, 403},
        {"observateur", 403, 403},
        {"Gestionnaire", 403, 403},
        {42, 403, 403},
        {nullptr, 403, 403},
    };
    int n = 0;
    for (const auto& c : cas) {
        // A null case stands for removing the role key from the account.
        if (c.role.is_null())
            etat().comptes[0].erase("role");
        else
            etat().comptes[0]["role"] = c.role;
        const std::string op = "op-droit-" + std::to_string(++n);
        auto r = muter(upsert(op + "-u", "m1"));
        EXPECT_EQ(r.statut, c.ecrire) << c.role;
        if (r.statut == 403) EXPECT_EQ(r.corps["erreur"], lecture) << c.role;
        // Deletes target an id no table holds, so each allowed delete succeeds without needing a
        // row.
        r = muter(suppression(op + "-s", "absent"));
        EXPECT_EQ(r.statut, c.supprimer) << c.role;
        // A role that may write but not delete gets the operator's delete message; any other
        // refusal gets the reader's message.
        if (r.statut == 403) EXPECT_EQ(r.corps["erreur"], c.ecrire == 200 ? suppr : lecture) << c.role;
    }
}

}  // namespace
}  // namespace zorvel::test
