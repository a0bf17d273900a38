#include "lan/fichier_etat.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "lan/commandes_wifi.hpp"
#include "lan/snapshot.hpp"
#include "lan/tests/outils.hpp"

using nlohmann::json;
using namespace zorvel;
using zorvel::test::HoteWifiTest;

namespace {

/// What a start does under the lock: apply the owner's snapshot, then read the file back.
void demarrer(WifiRuntime& rt, const json& snapshot) {
    std::lock_guard garde(rt.etat_hote->verrou);
    appliquer_snapshot(rt.etat_hote->etat, snapshot);
    relire_etat_wifi(rt.etat_hote->etat);
}

json session(const std::string& jeton, std::int64_t cree, json extra = json::object()) {
    json s = {{"token", jeton},
              {"compte_id", "c1"},
              {"cree_le_ms", cree},
              {"derniere_activite_ms", cree},
              {"expire_le_ms", cree + 86'400'000},
              {"revoquee", false}};
    s.update(extra);
    return s;
}

mode_t mode_de(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

const json COMPTES = {{"comptes", {{{"id", "c1"}, {"actif", true}}}}};

}  // namespace

using FichierEtatWifi = HoteWifiTest;

TEST_F(FichierEtatWifi, UnRedemarrageRestaureLesSessionsValidesEtLaPlusGrandeRevision) {
    etat().sessions = {session("vivante", maintenant - 3'600'000),
                       session("expiree", maintenant - 86'400'000),
                       session("revoquee", maintenant, {{"revoquee", true}})};
    etat().applied_op_uuids = {"op-1", "op-2"};
    etat().revision = 40;
    persister_etat_wifi(etat());

    auto nouveau = creer_wifi_runtime();
    demarrer(nouveau, COMPTES);
    const auto& e = nouveau.etat_hote->etat;
    ASSERT_EQ(e.sessions.size(), 1u);
    EXPECT_EQ(e.sessions[0]["token"], "vivante");
    EXPECT_EQ(e.applied_op_uuids, (std::vector<std::string>{"op-1", "op-2"}));
    EXPECT_EQ(e.revision, 40u);

    // A stored revision smaller than memory's leaves memory's.
    nouveau.etat_hote->etat.revision = 100;
    demarrer(nouveau, COMPTES);
    EXPECT_EQ(e.revision, 101u);
}

TEST_F(FichierEtatWifi, ContenuCompactTrieEtDroitsPrives) {
    etat().sessions = {session("s", maintenant)};
    etat().applied_op_uuids = {"op"};
    persister_etat_wifi(etat());
    std::ifstream f(fichier());
    const std::string texte{std::istreambuf_iterator<char>(f), {}};
    EXPECT_EQ(
        texte.rfind(
            R"({"applied_op_uuids":["op"],"mutations":[],"revision":1,"sessions":[{"compte_id":"c1",)", 0),
        0u)
        << texte;
    EXPECT_EQ(mode_de(fichier()), 0600u);
    EXPECT_EQ(mode_de(fichier().parent_path()), 0700u);
    // The rename leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fichier().parent_path()), {}), 1);

    // A file left readable by an earlier version is replaced by a private one.
    ::chmod(fichier().c_str(), 0644);
    ::chmod(fichier().parent_path().c_str(), 0755);
    persister_etat_wifi(etat());
    EXPECT_EQ(mode_de(fichier()), 0600u);
    EXPECT_EQ(mode_de(fichier().parent_path()), 0700u);
}

TEST_F(FichierEtatWifi, LeDossierSuitLIdentifiantDePaquetAssaini) {
    struct Cas {
        const char* paquet;
        const char* dossier;
    };
    for (const auto& c : {Cas{"com.club.app", "com.club.app"}, Cas{"../../x", "com.zorvel.app"},
                          Cas{"..", "com.zorvel.app"}, Cas{"../x", "_x"}, Cas{"a/b\\c", "a_b_c"}}) {
        EXPECT_EQ(chemin_etat_wifi(c.paquet), fichier(c.dossier)) << c.paquet;
    }
    demarrer(rt, {{"identifiant_paquet", "../../x"}});
    revoquer_session_wifi(rt, "x");
    EXPECT_TRUE(std::filesystem::exists(fichier("com.zorvel.app")));
}

TEST_F(FichierEtatWifi, SansDossierDeDonneesRienNEstEcrit) {
    env.fixer("LOCALAPPDATA", nullptr);
    env.fixer("XDG_DATA_HOME", nullptr);
    env.fixer("HOME", nullptr);
    EXPECT_EQ(chemin_etat_wifi("com.zorvel.app"), std::nullopt);
    etat().sessions = {session("s", maintenant)};
    revoquer_session_wifi(rt, "s");
    demarrer(rt, COMPTES);
    EXPECT_EQ(etat().sessions.size(), 1u) << "nothing to read back: memory stays";
    EXPECT_TRUE(std::filesystem::is_empty(dossier));
}

TEST_F(FichierEtatWifi, UnFichierAbimeOuDUnAutreTypeNeChangeRien) {
    etat().sessions = {session("s", maintenant)};
    etat().applied_op_uuids = {"op"};
    std::filesystem::create_directories(fichier().parent_path());
    for (const char* contenu :
         {"{\"sessions\":[", "[1,2]", "{\"sessions\":{},\"revision\":-3,\"applied_op_uuids\":7}",
          "{\"sessions\":[{\"token\":\"\xff\"}]}"}) {
        std::ofstream(fichier()) << contenu;
        demarrer(rt, json::object());
        EXPECT_EQ(etat().sessions.size(), 1u) << contenu;
        EXPECT_EQ(etat().applied_op_uuids, std::vector<std::string>{"op"}) << contenu;
    }
    std::ofstream(fichier()) << R"({"applied_op_uuids":["a",1,null,"b"]})";
    demarrer(rt, json::object());
    EXPECT_EQ(etat().applied_op_uuids, (std::vector<std::string>{"a", "b"}));
}

// Regression: a session revoked in memory came back to life when the file was read back.
TEST_F(FichierEtatWifi, UneSessionRevoqueeNeRevitPasALaRelecture) {
    demarrer(rt, COMPTES);
    etat().sessions = {session("jeton", maintenant)};
    persister_etat_wifi(etat());  // as a log-in writes it

    demarrer(rt, {{"comptes", {{{"id", "c1"}, {"actif", false}}}}});  // the owner deactivates the account
    demarrer(rt, COMPTES);                                            // a later start reads the file back
    EXPECT_TRUE(json::parse(etat_serveur_wifi(rt)->value())["sessions"].empty());
    auto apres_redemarrage = creer_wifi_runtime();
    demarrer(apres_redemarrage, COMPTES);
    EXPECT_TRUE(apres_redemarrage.etat_hote->etat.sessions.empty());
}

TEST_F(FichierEtatWifi, UneSessionEnMemoireGardeSonActiviteALaRelecture) {
    etat().sessions = {session("jeton", maintenant - 600'000)};
    persister_etat_wifi(etat());
    etat().sessions[0]["derniere_activite_ms"] = maintenant;  // a request since the last write
    demarrer(rt, COMPTES);
    ASSERT_EQ(etat().sessions.size(), 1u);
    EXPECT_EQ(etat().sessions[0]["derniere_activite_ms"], maintenant);
    EXPECT_EQ(json::parse(etat_serveur_wifi(rt)->value())["sessions"].size(), 1u);
}

// Regression: writes acknowledged to a collaborator were lost when the owner closed before pulling.
TEST_F(FichierEtatWifi, UneEcritureEnAttenteSurvitAuRedemarrageEtEstTireeUneFois) {
    const json ecriture = {{"op_uuid", "op-1"},
                           {"record", {{"id", "m1"}, {"nom", "du collaborateur"}}},
                           {"table", "membres"},
                           {"type", "upsert"},
                           {"utilisateur", "awa"}};
    etat().mutations = {ecriture};
    etat().applied_op_uuids = {"op-1"};
    persister_etat_wifi(etat());  // as an applied mutation writes it

    auto nouveau = creer_wifi_runtime();
    demarrer(nouveau, {{"tables", {{"membres", {{{"id", "m1"}, {"nom", "du proprietaire"}}}}}}});
    EXPECT_EQ(nouveau.etat_hote->etat.tables.at("membres")[0]["nom"], "du collaborateur");
    const auto tirage = json::parse(tirer_mutations_wifi(nouveau)->value());
    EXPECT_EQ(tirage["mutations"], json::array({ecriture}));

    // Once pulled it is not handed over again after another restart.
    auto encore = creer_wifi_runtime();
    demarrer(encore, json::object());
    EXPECT_TRUE(encore.etat_hote->etat.mutations.empty());

    // A log already in memory is not doubled by the file.
    nouveau.etat_hote->etat.mutations = {ecriture};
    persister_etat_wifi(nouveau.etat_hote->etat);
    demarrer(nouveau, json::object());
    EXPECT_EQ(nouveau.etat_hote->etat.mutations.size(), 1u);
}

// Many collaborators at once: each change is dumped under the state lock and written after it is
// released. Every caller must find its change (or a newer one) on disk when its wait returns, and
// the file must never go back to an older state while writers overtake one another.
TEST_F(FichierEtatWifi, DesEcrituresConcurrentesRestentDansLOrdreEtSontSurLeDisqueAuRetour) {
    constexpr int FILS = 16;
    constexpr int CHANGEMENTS = 25;
    std::atomic<bool> fini = false;
    std::atomic<int> en_retard = 0;
    std::atomic<int> retours_en_arriere = 0;

    auto revision_sur_disque = [&]() -> std::optional<std::uint64_t> {
        std::ifstream f(fichier());
        const json j = json::parse(f, nullptr, false);
        if (!j.is_object()) return std::nullopt;  // no file yet
        return j["revision"].get<std::uint64_t>();
    };
    std::thread lecteur([&] {
        std::uint64_t vue = 0;
        while (!fini) {
            const auto r = revision_sur_disque();
            if (!r) continue;
            if (*r < vue) ++retours_en_arriere;
            vue = std::max(vue, *r);
        }
    });
    std::vector<std::thread> fils;
    for (int f = 0; f < FILS; ++f)
        fils.emplace_back([&] {
            for (int i = 0; i < CHANGEMENTS; ++i) {
                std::uint64_t revision = 0;
                TicketEtatWifi ticket = 0;
                {
                    std::lock_guard garde(rt.etat_hote->verrou);
                    revision = ++etat().revision;
                    etat().applied_op_uuids.push_back("op-" + std::to_string(revision));
                    ticket = programmer_etat_wifi(etat());
                }
                attendre_etat_wifi(ticket);
                if (revision_sur_disque().value_or(0) < revision) ++en_retard;
            }
        });
    for (auto& f : fils) f.join();
    fini = true;
    lecteur.join();

    EXPECT_EQ(en_retard, 0) << "a wait returned before its change was written";
    EXPECT_EQ(retours_en_arriere, 0) << "an older content replaced a newer one";
    const json fin = lire_fichier();
    EXPECT_EQ(fin["revision"], 1 + FILS * CHANGEMENTS);
    EXPECT_EQ(fin["applied_op_uuids"].size(), static_cast<std::size_t>(FILS * CHANGEMENTS));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fichier().parent_path()), {}), 1)
        << "no temporary file is left behind";
}

// Queued content is replaced only by newer content for the same file: when the package id changes
// between two changes, the older file still receives its own last state.
TEST_F(FichierEtatWifi, UneEcritureRegroupeeGardeLeDernierEtatDeChaqueFichier) {
    etat().sessions = {session("s", maintenant), json("autre"), session("s\xff", maintenant)};
    etat().mutations = {{{"op_uuid", "op-1"}, {"record", {{"id", "m1"}}}, {"type", "upsert"}}};
    etat().applied_op_uuids = {"op-1", "é"};
    etat().identifiant_paquet = "club.a";
    etat().revision = 10;
    const auto premier = programmer_etat_wifi(etat());
    etat().identifiant_paquet = "club.b";
    etat().revision = 11;
    programmer_etat_wifi(etat());
    etat().identifiant_paquet = "club.a";
    etat().revision = 12;
    const auto dernier = programmer_etat_wifi(etat());
    EXPECT_LT(premier, dernier);

    attendre_etat_wifi(premier);  // one write covers every change queued so far
    std::ifstream f(fichier("club.a"));
    const std::string texte{std::istreambuf_iterator<char>(f), {}};
    EXPECT_EQ(texte, ecrire_json(json{{"applied_op_uuids", etat().applied_op_uuids},
                                      {"mutations", etat().mutations},
                                      {"revision", 12},
                                      {"sessions", etat().sessions}}));
    EXPECT_EQ(lire_fichier("club.b")["revision"], 11);

    std::filesystem::remove(fichier("club.a"));
    attendre_etat_wifi(dernier);  // already written: returns without writing again
    EXPECT_FALSE(std::filesystem::exists(fichier("club.a")));
    attendre_etat_wifi(0);  // nothing to wait for
}
