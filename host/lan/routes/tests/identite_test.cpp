// Changes matched by identity and resends recognised by the device's sequence number: a row that
// moved or went since the user saw it is never written over, and a change is applied once however
// many changes come between it and its resend.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "lan/commandes_wifi.hpp"
#include "lan/routes/tests/outils_donnees.hpp"

namespace zorvel::test {
namespace {

using nlohmann::json;

const std::string APPAREIL_A(32, 'a');
const std::string APPAREIL_B(32, 'b');

const char* const CONFLIT_LIGNE = "Conflit de version : cette fiche a été modifiée ailleurs.";
const char* const CONFLIT_SUPPRIMEE = "Conflit : cette fiche a été supprimée sur un autre appareil.";

/// A change by identity: `base_op` a text, or null for the creation of a new id.
json par_identite(json corps, json base_op, bool force = false) {
    corps["base_op"] = std::move(base_op);
    if (force) corps["force"] = true;
    return corps;
}

/// No local data folder at all: the host keeps nothing on disk (and writes nowhere else instead).
void sans_fichier_etat(essais::Environnement& env) {
    for (const char* nom : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"}) env.fixer(nom, nullptr);
}

json avec_seq(json corps, json seq) {
    corps["seq"] = std::move(seq);
    return corps;
}

/// The row m1 made by the operation o-m1; m2 is old data, without op_uuid; m9 was deleted by bakary
/// with the operation o-sup-m9.
void poser_identites(EtatHoteWifi& etat) {
    etat.tables.at(TABLE).ecrire(
        "m1", json{{"id", "m1"}, {"nom", "Diallo"}, {"op_uuid", "o-m1"}, {"version_enregistrement", 3}});
    etat.tombstones = {{{"deleted_at", "2026-03-01T08:00:00.000Z"},
                        {"deleted_by", "bakary"},
                        {"id", "m9"},
                        {"op_uuid", "o-sup-m9"},
                        {"table", TABLE}}};
}

// Every case from the same state: the row m1 made by o-m1, m2 without op_uuid, m9 deleted by
// o-sup-m9, m8 never seen. A record that is gone comes back only by force over the very deletion
// the person saw (its op_uuid; "" for a deletion the host holds no identity of). A conflict changes
// nothing; an applied change logs the body's base_op (and force when a person chose to write over a
// deletion) so that the owner applies the same rule.
TEST_F(EcritureObsolete, ReglesDIdentite) {
    poser_identites(etat());
    const json supprime = {
        {"deleted_at", "2026-03-01T08:00:00.000Z"}, {"deleted_by", "bakary"}, {"op_uuid", "o-sup-m9"}};
    struct Cas {
        const char* nom;
        json corps;
        int statut;
        const char* erreur = nullptr;  // the 409's text
        json supprime_attendu = nullptr;
    };
    const Cas cas[] = {
        {"base égale", par_identite(upsert("op", "m1"), "o-m1"), 200},
        {"base autre", par_identite(upsert("op", "m1"), "o-vieux"), 409, CONFLIT_LIGNE},
        {"base autre, force", par_identite(upsert("op", "m1", nullptr, true), "o-vieux"), 409, CONFLIT_LIGNE},
        {"création d'un id tenu", par_identite(upsert("op", "m1"), nullptr), 409, CONFLIT_LIGNE},
        {"création d'un id tenu, force", par_identite(upsert("op", "m1"), nullptr, true), 409, CONFLIT_LIGNE},
        {"fiche sans op_uuid, base vide", par_identite(upsert("op", "m2"), ""), 200},
        {"fiche sans op_uuid, base autre", par_identite(upsert("op", "m2"), "o-m2"), 409, CONFLIT_LIGNE},
        {"fiche supprimée", par_identite(upsert("op", "m9"), "o-m9"), 409, CONFLIT_SUPPRIMEE, supprime},
        {"fiche supprimée, force sur la suppression", par_identite(upsert("op", "m9"), "o-sup-m9", true),
         200},
        {"fiche supprimée, force sur la ligne d'avant", par_identite(upsert("op", "m9"), "o-m9", true), 409,
         CONFLIT_SUPPRIMEE, supprime},
        {"fiche supprimée, base de la suppression sans force", par_identite(upsert("op", "m9"), "o-sup-m9"),
         409, CONFLIT_SUPPRIMEE, supprime},
        {"création sur une tombe", par_identite(upsert("op", "m9"), nullptr), 409, CONFLIT_SUPPRIMEE,
         supprime},
        {"création sur une tombe, force", par_identite(upsert("op", "m9"), nullptr, true), 409,
         CONFLIT_SUPPRIMEE, supprime},
        {"création", par_identite(upsert("op", "m8"), nullptr), 200},
        {"base d'une fiche disparue sans tombe", par_identite(upsert("op", "m8"), "o-m8"), 409,
         CONFLIT_SUPPRIMEE},
        {"fiche disparue sans tombe, force sur une suppression inconnue",
         par_identite(upsert("op", "m8"), "", true), 200},
        {"fiche disparue sans tombe, force sur une autre", par_identite(upsert("op", "m8"), "o-sup-m8", true),
         409, CONFLIT_SUPPRIMEE},
        {"suppression, base égale", par_identite(suppression("op", "m1"), "o-m1"), 200},
        {"suppression, base autre", par_identite(suppression("op", "m1"), "o-vieux"), 409, CONFLIT_LIGNE},
        {"suppression, base autre, force", par_identite(suppression("op", "m1"), "o-vieux", true), 409,
         CONFLIT_LIGNE},
        {"suppression d'une fiche déjà partie", par_identite(suppression("op", "m9"), "o-m9"), 200},
        {"suppression, base nulle", par_identite(suppression("op", "m1"), nullptr), 200},
    };
    const auto depart = etat();
    int n = 0;
    for (const auto& c : cas) {
        etat() = depart;
        json corps = c.corps;
        corps["op_uuid"] = "op-" + std::to_string(++n);
        const auto r = muter(corps);
        ASSERT_EQ(r.statut, c.statut) << c.nom << " " << r.corps.dump();
        if (c.statut == 409) {
            const std::string id = corps.contains("record") ? corps["record"]["id"] : corps["id"];
            const auto ligne_tenue = depart.tables.at(TABLE).trouver(id);
            json attendu = {{"conflict", true},
                            {"current", ligne_tenue ? *ligne_tenue : json(nullptr)},
                            {"erreur", c.erreur},
                            {"ok", false},
                            {"revision", depart.revision}};
            if (!c.supprime_attendu.is_null()) attendu["supprime"] = c.supprime_attendu;
            EXPECT_EQ(r.corps, attendu) << c.nom;
            EXPECT_EQ(etat().tables, depart.tables) << c.nom;
            EXPECT_EQ(etat().tombstones, depart.tombstones) << c.nom;
            EXPECT_TRUE(etat().mutations.empty()) << c.nom;
            EXPECT_EQ(etat().revision, depart.revision) << c.nom;
            continue;
        }
        ASSERT_EQ(etat().mutations.size(), 1u) << c.nom;
        const json& entree = etat().mutations[0];
        EXPECT_EQ(entree["base_op"], corps["base_op"]) << c.nom;
        EXPECT_EQ(entree.contains("force"), corps.contains("force")) << c.nom;
        EXPECT_EQ(entree["numero"], 1) << c.nom;
        if (corps["type"] == "upsert")
            EXPECT_EQ(ligne(corps["record"]["id"])["op_uuid"], corps["op_uuid"]) << c.nom;
    }
}

// A record brought back after a deletion is numbered above the version the device saw, not 1 again;
// the number rule of older pages is unchanged.
TEST_F(EcritureObsolete, VersionAuDessusDeLaBaseApresUneSuppression) {
    poser_identites(etat());
    auto r = muter(par_identite(upsert("op-1", "m9", 6), "o-sup-m9", true));
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps["record"]["version_enregistrement"], 7);
    EXPECT_TRUE(etat().tombstones.empty());
    r = muter(par_identite(upsert("op-2", "m9", 7), "op-1"));
    EXPECT_EQ(r.corps["record"]["version_enregistrement"], 8);
    r = muter(upsert("op-3", "m7", 12));
    EXPECT_EQ(r.corps["record"]["version_enregistrement"], 1) << "older pages: a new id starts at 1";
}

// The answer of an applied change was lost: the device sends it again. Its row carries its op_uuid,
// so it is recognised whatever its base says and however full the host's memory of operations.
TEST_F(Rejeu, LaLigneQuiPorteLOperationEstDejaAppliquee) {
    ASSERT_EQ(muter(par_identite(upsert("op-1", "m2"), "")).statut, 200) << "m2 has no op_uuid: base ''";
    etat().applied_op_uuids.clear();
    const auto avant = etat().tables;
    for (const json& base : {json(""), json("op-1"), json(nullptr)}) {
        const auto r = muter(par_identite(upsert("op-1", "m2"), base));
        EXPECT_EQ(r.corps, (json{{"idempotent", true}, {"ok", true}, {"revision", 2}})) << base;
    }
    EXPECT_EQ(etat().tables, avant);
    EXPECT_EQ(etat().mutations.size(), 1u);
}

// A device's storage went back (an older copy restored, a profile copied with its identifier): it
// numbers new changes with numbers the host applied already. Only the very change applied under a
// number (same op_uuid) is a resend; any other is never answered as applied: the device is told the
// host's number and sends it again under a new one. The host keeps the op_uuids of the last numbers;
// an older number is told to take a new one too, and is then known by its row.
TEST_F(Rejeu, SeulLeMemeChangementSousSonNumeroEstUnRenvoi) {
    ecrire_depuis(APPAREIL_A);
    sans_fichier_etat(env);  // writes without their fsync
    constexpr int DERNIER = OP_UUIDS_MAX + 500;
    ASSERT_EQ(muter(avec_seq(upsert("op-1", "m1"), 1)).statut, 200);
    for (int i = 2; i <= DERNIER; ++i) {
        const auto r = muter(avec_seq(upsert("op-" + std::to_string(i), "m2"), i));
        ASSERT_EQ(r.statut, 200) << i;
    }
    ASSERT_EQ(std::count(etat().applied_op_uuids.begin(), etat().applied_op_uuids.end(), "op-1"), 0)
        << "long forgotten by the memory of operations";
    const auto avant = etat().tables;
    const auto revision = etat().revision;
    const json idempotent = {{"idempotent", true}, {"ok", true}, {"revision", revision}};
    const json numero_pris = {
        {"erreur",
         "Numéro de modification déjà utilisé sur l'appareil maître : la modification repart sous un nouveau "
         "numéro."},
        {"ok", false},
        {"renumeroter", true},
        {"revision", revision},
        {"seq_appareil", DERNIER}};
    // The last numbers: each one's own change is a resend.
    for (int i = DERNIER - static_cast<int>(NUMEROS_RETENUS_PAR_APPAREIL) + 1; i <= DERNIER; ++i)
        EXPECT_EQ(muter(avec_seq(upsert("op-" + std::to_string(i), "m2"), i)).corps, idempotent) << i;
    struct Cas {
        const char* nom;
        json corps;
    };
    const Cas cas[] = {
        {"dernier numéro, autre opération", avec_seq(upsert("op-neuve", "m1"), DERNIER)},
        {"numéro d'une copie remise en place", avec_seq(upsert("op-neuve", "m1"), 1)},
        {"suppression sous un numéro pris", avec_seq(suppression("op-sup", "m2"), 3)},
        {"même opération, numéro trop ancien", avec_seq(upsert("op-1", "m1"), 1)},
    };
    for (const auto& c : cas) {
        const auto r = muter(c.corps);
        EXPECT_EQ(r.statut, 409) << c.nom;
        EXPECT_EQ(r.corps, numero_pris) << c.nom;
    }
    EXPECT_EQ(etat().tables, avant);
    EXPECT_EQ(etat().mutations.size(), static_cast<std::size_t>(DERNIER));
    // Sent again above the host's number: a new change is applied; the old one is known by its row.
    EXPECT_EQ(muter(avec_seq(upsert("op-1", "m1"), DERNIER + 1)).corps, idempotent);
    ASSERT_EQ(muter(avec_seq(upsert("op-neuve", "m1"), DERNIER + 2)).statut, 200);
    EXPECT_EQ(ligne("m1")["nom"], "op-neuve");
    EXPECT_EQ(etat().appareils.sequence("c1", APPAREIL_A), static_cast<std::uint64_t>(DERNIER + 2));
}

// One number per account and device: another device, or another account on a device with the same
// identifier, with the same number is a change of its own. A page that gives no identifier keeps
// the memory of operations.
TEST_F(Rejeu, ParCompteEtParAppareil) {
    ecrire_depuis(APPAREIL_A);
    ASSERT_EQ(muter(avec_seq(upsert("op-a5", "m1"), 5)).statut, 200);
    const auto b = connecter_depuis("awa", APPAREIL_B);
    const auto bakary_a = connecter_depuis("bakary", APPAREIL_A);
    const auto sans = connecter_depuis("awa", nullptr);
    struct Cas {
        const char* nom;
        std::string jeton;
        json corps;
        bool idempotent;
    };
    const Cas cas[] = {
        {"même appareil, même numéro, même opération", jeton, avec_seq(upsert("op-a5", "m1"), 5), true},
        {"autre appareil du même compte", b.corps["token"], avec_seq(upsert("op-b5", "m2"), 5), false},
        {"même appareil, autre compte", bakary_a.corps["token"], avec_seq(upsert("op-k5", "m2"), 5), false},
        {"session sans appareil", sans.corps["token"], avec_seq(upsert("op-s5", "m2"), 5), false},
        {"session sans appareil, même opération", sans.corps["token"], avec_seq(upsert("op-s5", "m2"), 6),
         true},
        {"même appareil, numéro suivant", jeton, avec_seq(upsert("op-a6", "m2"), 6), false},
    };
    for (const auto& c : cas) {
        const auto mutations = etat().mutations.size();
        const auto r = muter(c.corps, c.jeton);
        ASSERT_EQ(r.statut, 200) << c.nom << r.corps.dump();
        EXPECT_EQ(r.corps.contains("idempotent"), c.idempotent) << c.nom;
        EXPECT_EQ(etat().mutations.size(), mutations + (c.idempotent ? 0 : 1)) << c.nom;
    }
    EXPECT_EQ(etat().appareils.sequence("c1", APPAREIL_A), 6u);
    EXPECT_EQ(etat().appareils.sequence("c1", APPAREIL_B), 5u);
    EXPECT_EQ(etat().appareils.sequence("c2", APPAREIL_A), 5u);

    // Log-in and reconnection tell a device where its numbers stand, 0 for one never heard from.
    EXPECT_EQ(connecter_depuis("awa", APPAREIL_A).corps["seq_appareil"], 6);
    EXPECT_EQ(connecter_depuis("awa", std::string(32, 'c')).corps["seq_appareil"], 0);
    EXPECT_EQ(connecter_depuis("awa", nullptr).corps["seq_appareil"], 0);
    const auto r = appeler(
        "POST", "/api/wifi/reconnexion",
        {{"identifiant", "bakary"}, {"reconnect_secret", std::string(64, 'c')}, {"appareil", APPAREIL_A}});
    EXPECT_EQ(r.corps["seq_appareil"], 5);
    // So does every snapshot read, so that a page whose storage went back learns it without a log-in.
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, jeton).corps["seq_appareil"], 6);
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, b.corps["token"]).corps["seq_appareil"], 5);
    EXPECT_EQ(appeler("GET", "/api/wifi/snapshot", nullptr, sans.corps["token"]).corps["seq_appareil"], 0);
}

// "Garder ma version locale" over a deletion names that deletion. Sent again once the host forgot
// the device's number and the op_uuid, after a colleague deleted the record once more, it meets
// that newer deletion as a conflict: the record never comes back without anyone choosing.
TEST_F(Rejeu, UnChoixForceNEstJamaisAppliqueDeuxFois) {
    poser_identites(etat());
    ecrire_depuis(APPAREIL_A);
    const json choix = avec_seq(par_identite(upsert("op-choix", "m9"), "o-sup-m9", true), 1);
    ASSERT_EQ(muter(choix).statut, 200);
    ASSERT_EQ(ligne("m9")["op_uuid"], "op-choix");
    const auto collegue = connecter_depuis("awa", APPAREIL_B);
    ASSERT_EQ(muter(par_identite(suppression("op-sup-2", "m9"), "op-choix"), collegue.corps["token"]).statut,
              200);
    etat().appareils = {};
    etat().applied_op_uuids.clear();
    const auto mutations = etat().mutations.size();

    json ancien = choix;  // as pages sent it before a choice named the deletion
    ancien["base_op"] = nullptr;
    for (const json& renvoi : {choix, ancien}) {
        const auto r = muter(renvoi);
        EXPECT_EQ(r.statut, 409) << renvoi;
        EXPECT_EQ(r.corps["current"], nullptr);
        EXPECT_EQ(r.corps["supprime"]["op_uuid"], "op-sup-2");
    }
    EXPECT_TRUE(ligne("m9").is_null());
    EXPECT_EQ(etat().mutations.size(), mutations);
}

// A conflict records nothing, its number included: the device never sends that number again, and
// its next change goes through.
TEST_F(Rejeu, UnConflitNeRetientPasLeNumero) {
    ecrire_depuis(APPAREIL_A);
    ASSERT_EQ(muter(avec_seq(par_identite(upsert("op-1", "m1"), "o-vieux"), 1)).statut, 409);
    EXPECT_EQ(etat().appareils.sequence("c1", APPAREIL_A), 0u);
    ASSERT_EQ(muter(avec_seq(upsert("op-2", "m1"), 2)).statut, 200);
    EXPECT_EQ(etat().appareils.sequence("c1", APPAREIL_A), 2u);
}

// A device identifier of any other form is ignored, never an error: the session opens without one.
TEST_F(Rejeu, IdentifiantDAppareilMalFormeIgnore) {
    ecrire_depuis(APPAREIL_A);
    for (const json& appareil :
         {json(std::string(32, 'A')), json(std::string(31, 'a')), json(std::string(33, 'a')),
          json(std::string(31, 'a') + "g"), json(12), json::object(), json(nullptr)}) {
        const auto r = connecter_depuis("awa", appareil);
        ASSERT_EQ(r.statut, 200) << appareil;
        EXPECT_EQ(r.corps["seq_appareil"], 0) << appareil;
        EXPECT_FALSE(etat().sessions.back().contains("appareil")) << appareil;
    }
}

// `seq`, `base_op` and `base_version` of the wrong kind or past what a browser holds exactly:
// refused, nothing recorded.
TEST_F(Rejeu, NumeroOuBaseIllisibles) {
    ecrire_depuis(APPAREIL_A);
    const struct {
        json corps;
        const char* cle;
    } cas[] = {{avec_seq(upsert("op-1", "m1"), 0), "seq"},
               {avec_seq(upsert("op-1", "m1"), -1), "seq"},
               {avec_seq(upsert("op-1", "m1"), 2.5), "seq"},
               {avec_seq(upsert("op-1", "m1"), "3"), "seq"},
               {avec_seq(upsert("op-1", "m1"), 9007199254740992u), "seq"},
               {par_identite(upsert("op-1", "m1"), 5), "base_op"},
               {par_identite(suppression("op-1", "m1"), json::object()), "base_op"},
               {upsert("op-1", "m1", std::numeric_limits<std::uint64_t>::max()), "base_version"},
               {upsert("op-1", "m1", 9007199254740992u), "base_version"},
               {upsert("op-1", "m1", 1e300), "base_version"},
               {par_identite(upsert("op-1", "m9", 18446744073709551615u), nullptr), "base_version"},
               {suppression("op-1", "m1", 9007199254740993u), "base_version"}};
    for (const auto& [corps, cle] : cas) {
        const auto r = muter(corps);
        EXPECT_EQ(r.statut, 400) << corps;
        EXPECT_EQ(r.corps, (json{{"erreur", std::string("Paramètres de mutation invalides (") + cle + ")."},
                                 {"invalide", cle},
                                 {"ok", false}}))
            << corps;
    }
    EXPECT_TRUE(etat().mutations.empty());
    EXPECT_EQ(muter(avec_seq(upsert("op-1", "m1"), nullptr)).statut, 200) << "null: no number";
}

// A body the JSON reader cannot read is said to be so, not refused for the keys it seems to lack: a
// number of 400 digits, a cut body, an empty one.
TEST_F(Rejeu, CorpsQuiNEstPasDuJson) {
    ecrire_depuis(APPAREIL_A);
    const std::string corps = upsert("op-1", "m1").dump();
    const std::string cas[] = {corps.substr(0, corps.size() - 1) + R"(,"seq":)" + std::string(400, '9') + "}",
                               corps.substr(0, corps.size() / 2), "", "du texte"};
    for (const auto& octets : cas) {
        const auto r = muter_brut(octets);
        EXPECT_EQ(r.statut, 400) << octets;
        EXPECT_EQ(r.corps, (json{{"erreur",
                                  "Modification illisible : son contenu n'est pas du JSON valide (syntaxe "
                                  "fautive ou nombre trop grand)."},
                                 {"ok", false}}))
            << octets;
    }
    EXPECT_TRUE(etat().mutations.empty());
}

// Versions never pass what a browser holds: a base up to 2^53 − 1 is taken, and a stored version
// at or past it (owner's data damaged) stays there instead of wrapping to 0.
TEST_F(EcritureObsolete, VersionsBorneesAuNavigateur) {
    etat().tables.at(TABLE).ecrire(
        "m1", json{{"id", "m1"},
                   {"op_uuid", "o-m1"},
                   {"version_enregistrement", std::numeric_limits<std::uint64_t>::max()}});
    auto r = muter(par_identite(upsert("op-1", "m1"), "o-m1"));
    ASSERT_EQ(r.statut, 200) << r.corps.dump();
    EXPECT_EQ(r.corps["record"]["version_enregistrement"], SEQ_APPAREIL_MAX);
    r = muter(par_identite(upsert("op-2", "m2", SEQ_APPAREIL_MAX), ""));
    ASSERT_EQ(r.statut, 200) << r.corps.dump();
    EXPECT_EQ(r.corps["record"]["version_enregistrement"], SEQ_APPAREIL_MAX);
}

// A collaborator with a session may claim a new device identifier at every log-in: the host keeps
// 64 devices per account, forgetting the one least recently heard from.
TEST_F(Rejeu, AppareilsBornesParCompte) {
    ecrire_depuis(APPAREIL_A);
    sans_fichier_etat(env);
    ASSERT_EQ(muter(avec_seq(upsert("op-0", "m1"), 1)).statut, 200);
    for (int i = 1; i <= 64; ++i) {
        char appareil[33];
        std::snprintf(appareil, sizeof appareil, "%032x", i);
        const auto r = connecter_depuis("awa", std::string(appareil));
        ASSERT_EQ(muter(avec_seq(suppression("op-" + std::to_string(i), "x"), 1), r.corps["token"]).statut,
                  200);
        if (i == 32) {  // A heard from again
            ecrire_depuis(APPAREIL_A);
            ASSERT_EQ(muter(avec_seq(upsert("op-a2", "m1"), 2)).statut, 200);
        }
    }
    const auto& appareils = etat().appareils.par_compte.at("c1");
    EXPECT_EQ(appareils.size(), APPAREILS_PAR_COMPTE_MAX);
    EXPECT_EQ(etat().appareils.sequence("c1", APPAREIL_A), 2u) << "heard from recently: kept";
    EXPECT_EQ(etat().appareils.sequence("c1", std::string(31, '0') + "1"), 0u)
        << "the least recent: forgotten";
    // Forgotten, its resend is still recognised by the memory of operations.
    const auto r = connecter_depuis("awa", std::string(31, '0') + "1");
    EXPECT_EQ(muter(avec_seq(suppression("op-1", "x"), 1), r.corps["token"]).corps["idempotent"], true);
}

}  // namespace
}  // namespace zorvel::test
