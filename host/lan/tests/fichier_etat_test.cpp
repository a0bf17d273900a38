#include "lan/fichier_etat.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "json/champs.hpp"
#include "lan/commandes_wifi.hpp"
#include "lan/snapshot.hpp"
#include "lan/tests/outils.hpp"

using nlohmann::json;
using namespace zorvel;
using zorvel::test::consigner;
using zorvel::test::HoteWifiTest;

namespace {

/// What a start does under the lock: apply the owner's snapshot, then read the file back.
void demarrer(WifiRuntime& rt, const json& snapshot) {
    std::unique_lock garde(rt.etat_hote->verrou);
    const auto ticket = appliquer_snapshot_et_relire(rt.etat_hote->etat, snapshot);
    garde.unlock();
    ASSERT_TRUE(ticket.has_value());
    EXPECT_TRUE(attendre_etat_wifi(*ticket));
}

/// The whole state written and on disk, as a fold writes it.
void ecrire_entier(EtatHoteWifi& etat) { ASSERT_TRUE(attendre_etat_wifi(programmer_etat_wifi(etat))); }

/// One change recorded and on disk, as a route records it.
void noter(EtatHoteWifi& etat, json changement) {
    ASSERT_TRUE(attendre_etat_wifi(noter_changement_wifi(etat, std::move(changement))));
}

std::string contenu(const std::filesystem::path& p) {
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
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

// A damaged, hand-edited or swapped state file.
class FichierEtatAbime : public FichierEtatWifi {};

TEST_F(FichierEtatWifi, UnRedemarrageRestaureLesSessionsValidesEtLaPlusGrandeRevision) {
    etat().sessions = {session("vivante", maintenant - 3'600'000),
                       session("expiree", maintenant - 86'400'000),
                       session("revoquee", maintenant, {{"revoquee", true}})};
    etat().applied_op_uuids = {"op-1", "op-2"};
    etat().revision = 40;
    ecrire_entier(etat());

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
    ecrire_entier(etat());
    const std::string texte = contenu(fichier());
    EXPECT_EQ(
        texte.rfind(R"({"appareils":{},"applied_op_uuids":["op"],"comptes_gen":0,"comptes_modifies":false,)"
                    R"("comptes_modifies_ids":[],"demandes":[],"invitations_gen":0,)"
                    R"("invitations_modifiees":false,"mutations":[],"numero":0,"revision":1,)"
                    R"("secrets_refuses":[],"sequence":0,"sessions":[{"compte_id":"c1",)",
                    0),
        0u)
        << texte;
    EXPECT_TRUE(texte.ends_with(R"(],"tombstones":[]})")) << texte;
    EXPECT_EQ(mode_de(fichier()), 0600u);
    EXPECT_EQ(mode_de(fichier().parent_path()), 0700u);
    // The rename leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fichier().parent_path()), {}), 1);

    // A file left readable by an earlier version is replaced by a private one.
    ::chmod(fichier().c_str(), 0644);
    ::chmod(fichier().parent_path().c_str(), 0755);
    ecrire_entier(etat());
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

TEST_F(FichierEtatAbime, UnFichierAbimeOuDUnAutreTypeNeChangeRien) {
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
    ecrire_entier(etat());

    demarrer(rt, {{"comptes", {{{"id", "c1"}, {"actif", false}}}}});  // the owner deactivates the account
    demarrer(rt, COMPTES);                                            // a later start reads the file back
    EXPECT_TRUE(json::parse(etat_serveur_wifi(rt)->value())["sessions"].empty());
    auto apres_redemarrage = creer_wifi_runtime();
    demarrer(apres_redemarrage, COMPTES);
    EXPECT_TRUE(apres_redemarrage.etat_hote->etat.sessions.empty());
}

TEST_F(FichierEtatWifi, UneSessionEnMemoireGardeSonActiviteALaRelecture) {
    etat().sessions = {session("jeton", maintenant - 600'000)};
    ecrire_entier(etat());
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
    const json numerotee = consigner(etat(), ecriture);
    etat().applied_op_uuids = {"op-1"};
    ecrire_entier(etat());

    auto nouveau = creer_wifi_runtime();
    demarrer(nouveau, {{"tables", {{"membres", {{{"id", "m1"}, {"nom", "du proprietaire"}}}}}}});
    EXPECT_EQ(nouveau.etat_hote->etat.tables.at("membres").trouver("m1")->at("nom"), "du collaborateur");
    const auto tirage = json::parse(tirer_mutations_wifi(nouveau)->value());
    EXPECT_EQ(tirage["mutations"], json::array({numerotee}));

    // Pulled but not confirmed (the owner crashed before its transaction committed): handed over
    // again after another restart, under the same number.
    auto encore = creer_wifi_runtime();
    demarrer(encore, json::object());
    EXPECT_EQ(json::parse(tirer_mutations_wifi(encore)->value())["mutations"], json::array({numerotee}));
    // Confirmed: never again.
    ASSERT_TRUE(confirmer_mutations_wifi(encore, 1, 0, 0).has_value());
    auto apres = creer_wifi_runtime();
    demarrer(apres, json::object());
    EXPECT_TRUE(apres.etat_hote->etat.mutations.empty());
    EXPECT_EQ(apres.etat_hote->etat.mutations.dernier_numero(), 1u) << "numbers never go back";

    // A log already in memory is not doubled by the file.
    nouveau.etat_hote->etat.mutations = JournalAttente(std::vector<json>{ecriture});
    ecrire_entier(nouveau.etat_hote->etat);
    demarrer(nouveau, json::object());
    EXPECT_EQ(nouveau.etat_hote->etat.mutations.size(), 1u);
}

// Many collaborators at once: each change is recorded under the state lock and written after it is
// released. Every caller must find its change on disk when its wait returns.
TEST_F(FichierEtatWifi, DesEcrituresConcurrentesSontSurLeDisqueAuRetour) {
    constexpr int FILS = 16;
    constexpr int CHANGEMENTS = 8;
    std::atomic<int> en_retard = 0;
    std::vector<std::thread> fils;
    for (int f = 0; f < FILS; ++f)
        fils.emplace_back([&] {
            for (int i = 0; i < CHANGEMENTS; ++i) {
                TicketEtatWifi ticket = 0;
                std::string op;
                {
                    std::lock_guard garde(rt.etat_hote->verrou);
                    op = "op-" + std::to_string(++etat().revision);
                    const json entree =
                        consigner(etat(), {{"op_uuid", op}, {"type", "delete"}, {"table", "t"}, {"id", "x"}});
                    retenir_op_uuid(etat().applied_op_uuids, op);
                    ticket =
                        noter_changement_wifi(etat(), {{"mutation", entree}, {"revision", etat().revision}});
                }
                ASSERT_TRUE(attendre_etat_wifi(ticket));
                const json disque = lire_fichier();
                const auto& ops = disque["applied_op_uuids"];
                if (std::find(ops.begin(), ops.end(), op) == ops.end()) ++en_retard;
            }
        });
    for (auto& f : fils) f.join();

    EXPECT_EQ(en_retard, 0) << "a wait returned before its change was written";
    const json fin = lire_fichier();
    EXPECT_EQ(fin["revision"], 1 + FILS * CHANGEMENTS);
    EXPECT_EQ(fin["applied_op_uuids"].size(), static_cast<std::size_t>(FILS * CHANGEMENTS));
    EXPECT_EQ(fin["mutations"].size(), static_cast<std::size_t>(FILS * CHANGEMENTS));
    for (const auto& entree : std::filesystem::directory_iterator(fichier().parent_path()))
        EXPECT_FALSE(entree.path().filename().string().starts_with(".")) << "temporary file left behind";
}

// Queued content is replaced only by newer content for the same file: when the package id changes
// between two changes, the older file still receives its own last state.
TEST_F(FichierEtatWifi, UneEcritureRegroupeeGardeLeDernierEtatDeChaqueFichier) {
    etat().sessions = {session("s", maintenant), json("autre"), session("s\xff", maintenant)};
    consigner(etat(), {{"op_uuid", "op-1"}, {"record", {{"id", "m1"}}}, {"type", "upsert"}});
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
    json attendu = champs_de_l_hote(etat());
    attendu.update(json{{"appareils", json::object()},
                        {"applied_op_uuids", etat().applied_op_uuids},
                        {"mutations", etat().mutations.en_json()},
                        {"numero", 1},
                        {"revision", 12},
                        {"sequence", 0},
                        {"sessions", etat().sessions},
                        {"tombstones", json::array()}});
    EXPECT_EQ(contenu(fichier("club.a")), ecrire_json(attendu));
    EXPECT_EQ(lire_fichier("club.b")["revision"], 11);

    std::filesystem::remove(fichier("club.a"));
    attendre_etat_wifi(dernier);  // already written: returns without writing again
    EXPECT_FALSE(std::filesystem::exists(fichier("club.a")));
    attendre_etat_wifi(0);  // nothing to wait for
}

// A change costs one line, not a rewrite of everything the host holds.
TEST_F(FichierEtatWifi, UnChangementAjouteUneLigneAuJournal) {
    etat().sessions = {session("s1", maintenant)};
    ecrire_entier(etat());
    const std::string fichier_avant = contenu(fichier());
    const json entree = {{"op_uuid", "op-1"}, {"record", {{"id", "m1"}}}, {"table", "t"}, {"type", "upsert"}};
    etat().revision = 2;
    noter(etat(), {{"mutation", entree}, {"revision", 2}});
    noter(etat(), {{"session", session("s2", maintenant)}});
    noter(etat(), {{"revoquer", {"s1"}}});
    EXPECT_EQ(contenu(fichier()), fichier_avant) << "the file itself is not rewritten";
    const std::string journal = contenu(chemin_journal_wifi(fichier()));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 3) << journal;
    EXPECT_EQ(mode_de(chemin_journal_wifi(fichier())), 0600u);

    const json disque = lire_fichier();
    EXPECT_EQ(disque["mutations"], json::array({entree}));
    EXPECT_EQ(disque["applied_op_uuids"], json::array({"op-1"}));
    EXPECT_EQ(disque["revision"], 2);
    ASSERT_EQ(disque["sessions"].size(), 2u);
    EXPECT_EQ(disque["sessions"][0]["revoquee"], true);
    EXPECT_EQ(disque["sessions"][1]["token"], "s2");

    // The owner's confirmation removes what it confirms on disk too; a journal line of a host whose
    // pull took the whole log still reads.
    noter(etat(), {{"confirmer", {{"jusqua", 0}}}});
    EXPECT_EQ(lire_fichier()["mutations"], json::array({entree})) << "an entry without number stays";
    noter(etat(), {{"tirage", true}});
    EXPECT_EQ(lire_fichier()["mutations"], json::array());
}

// A crash between the rewrite of the file and the emptying of the journal leaves lines the file
// already holds: they must not be applied twice.
TEST_F(FichierEtatWifi, LesLignesDejaRepliesNeSontPasRejouees) {
    const json entree = {{"op_uuid", "op-1"}, {"type", "delete"}, {"table", "t"}, {"id", "x"}};
    ecrire_entier(etat());
    noter(etat(), {{"mutation", entree}, {"revision", 2}});
    const std::string journal = contenu(chemin_journal_wifi(fichier()));
    etat().mutations = JournalAttente(std::vector<json>{entree});
    etat().applied_op_uuids = {"op-1"};
    ecrire_entier(etat());                                     // the fold empties the journal…
    std::ofstream(chemin_journal_wifi(fichier())) << journal;  // …as if the crash came before that
    const json disque = lire_fichier();
    EXPECT_EQ(disque["mutations"].size(), 1u);
    EXPECT_EQ(disque["applied_op_uuids"], json::array({"op-1"}));
}

TEST_F(FichierEtatWifi, UneLigneCoupeeTermineLeJournalEtLeDemarrageLeReplie) {
    ecrire_entier(etat());
    for (int i = 1; i <= 3; ++i) noter(etat(), {{"session", session("s" + std::to_string(i), maintenant)}});
    {
        std::ofstream journal(chemin_journal_wifi(fichier()), std::ios::app);
        journal << R"({"seq":99,"session":{"token":"coupee")";  // no end: the crash came mid-append
    }
    auto nouveau = creer_wifi_runtime();
    demarrer(nouveau, COMPTES);
    EXPECT_EQ(nouveau.etat_hote->etat.sessions.size(), 3u);
    EXPECT_EQ(nouveau.etat_hote->etat.sequence_etat, etat().sequence_etat);
    // The next start folds it: one whole file, an empty journal, and the state unchanged.
    ecrire_entier(nouveau.etat_hote->etat);
    EXPECT_EQ(contenu(chemin_journal_wifi(fichier())), "");
    EXPECT_EQ(lire_fichier()["sessions"].size(), 3u);
}

TEST_F(FichierEtatWifi, LeJournalEstReplieQuandIlDepasseLeFichier) {
    etat().sessions = {session("s", maintenant)};
    ecrire_entier(etat());
    const std::string gros(16'000, 'x');
    const auto journal = [&] { return std::filesystem::file_size(chemin_journal_wifi(fichier())); };
    for (int i = 0; i < 600; ++i) {
        const json entree = consigner(
            etat(),
            {{"op_uuid", "op-" + std::to_string(i)}, {"type", "delete"}, {"table", "t"}, {"id", gros}});
        retenir_op_uuid(etat().applied_op_uuids, entree["op_uuid"]);
        noter(etat(), {{"mutation", entree}, {"revision", ++etat().revision}});
        EXPECT_LE(journal(),
                  std::max<std::uintmax_t>(8u << 20, std::filesystem::file_size(fichier())) + 17'000)
            << i;
    }
    const json disque = lire_fichier();
    EXPECT_EQ(disque["mutations"].size(), 600u);
    EXPECT_EQ(disque["revision"], etat().revision);

    // Once the owner has confirmed, the state holds no record: the journal is folded at once, into a
    // file that no longer holds them, and what was confirmed is not handed over again.
    etat().mutations.retirer_jusqua(600);
    noter(etat(), {{"confirmer", {{"jusqua", 600}}}});
    EXPECT_EQ(journal(), 0u);
    EXPECT_LT(std::filesystem::file_size(fichier()), 64'000u);
    EXPECT_EQ(lire_fichier()["mutations"], json::array());
}

// A damaged state file must neither stop every start (a crash loop, a FIFO that blocks for ever) nor
// be written over by the next write: it is renamed aside, the start goes on, the owner is told.
TEST_F(FichierEtatAbime, UnFichierAbimeEstMisDeCoteEtLeDemarrageContinue) {
    namespace fs = std::filesystem;
    const std::string bon = R"({"revision":7,"sequence":3,"sessions":[]})";
    struct Cas {
        const char* nom;
        std::function<void(const fs::path&)> abimer;  // given the state file's path
        bool journal;                                 // the journal is the damaged one
        const char* raison;
    };
    const auto ecrire = [](const fs::path& p, const std::string& octets) { std::ofstream(p) << octets; };
    const Cas cas[] = {
        {"imbriqué 2 millions de fois", [&](const fs::path& p) { ecrire(p, std::string(2'000'000, '[')); },
         false, "plus de 64 niveaux d'imbrication"},
        {"pas du JSON", [&](const fs::path& p) { ecrire(p, "{\"revision\":7,"); }, false,
         "ce n'est pas du JSON"},
        {"vide", [&](const fs::path& p) { ecrire(p, ""); }, false, "ce n'est pas du JSON"},
        {"un tableau", [&](const fs::path& p) { ecrire(p, "[1]"); }, false, "ce n'est pas un objet JSON"},
        {"une FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false,
         "ce n'est pas un fichier ordinaire"},
        {"un dossier", [](const fs::path& p) { fs::create_directory(p); }, false,
         "ce n'est pas un fichier ordinaire"},
        {"trop gros",
         [](const fs::path& p) {
             std::ofstream(p).close();
             fs::resize_file(p, TAILLE_MAX_FICHIER_ETAT + 1);
         },
         false, "plus de 256 Mio"},
        {"un lien", [](const fs::path& p) { fs::create_symlink("/etc/hostname", p); }, false, ""},
        {"journal : FIFO",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(chemin_journal_wifi(p).c_str(), 0600), 0); }, true,
         "ce n'est pas un fichier ordinaire"},
        {"journal : ligne illisible suivie d'autres",
         [&](const fs::path& p) {
             ecrire(chemin_journal_wifi(p), "{\"seq\":4,\"revision\":9}\nxx\n{\"seq\":5,\"revision\":10}\n");
         },
         true, "ligne 2 illisible"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(fichier().parent_path());
        fs::create_directories(fichier().parent_path());
        if (c.journal) ecrire(fichier(), bon);
        c.abimer(fichier());
        const fs::path abime = c.journal ? chemin_journal_wifi(fichier()) : fichier();
        const bool ordinaire = fs::is_regular_file(fs::symlink_status(abime));
        const auto taille = ordinaire ? fs::file_size(abime) : 0;
        const auto avant = ordinaire && taille < 1'000'000 ? contenu(abime) : "";

        auto nouveau = creer_wifi_runtime();
        demarrer(nouveau, COMPTES);
        const auto& e = nouveau.etat_hote->etat;
        const fs::path cote = abime.string() + ".corrompu-20231114-221320";
        ASSERT_TRUE(fs::exists(fs::symlink_status(cote)));
        if (ordinaire) {
            EXPECT_EQ(fs::file_size(cote), taille);
            if (taille < 1'000'000) EXPECT_EQ(contenu(cote), avant) << "set aside as it was";
        }
        EXPECT_NE(e.avertissement.find("Fichier d'état du partage Wi-Fi illisible (" + abime.string() +
                                       ") : " + c.raison),
                  std::string::npos)
            << e.avertissement;
        EXPECT_NE(e.avertissement.find("mis de côté sous le nom « " + cote.filename().string() + " »"),
                  std::string::npos);
        EXPECT_NE(json::parse(construire_etat_serveur(e, true)).value("avertissement", ""), "");
        // The start wrote a fresh state in its place; the other file's content was kept.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fichier())));
        EXPECT_GE(e.revision, c.journal ? 7u : 1u) << "what the other file held was read";
        EXPECT_TRUE(lire_etat_disque_wifi(fichier()).has_value());
    }

    // A journal whose last line was cut by a crash is not damage, nor is a missing file.
    fs::remove_all(fichier().parent_path());
    fs::create_directories(fichier().parent_path());
    ecrire(fichier(), bon);
    ecrire(chemin_journal_wifi(fichier()), "{\"seq\":4,\"revision\":9}\n{\"seq\":5,\"rev");
    auto nouveau = creer_wifi_runtime();
    demarrer(nouveau, COMPTES);
    EXPECT_EQ(nouveau.etat_hote->etat.avertissement, "");
    EXPECT_EQ(nouveau.etat_hote->etat.revision, 9u);
    EXPECT_FALSE(
        json::parse(construire_etat_serveur(nouveau.etat_hote->etat, true)).contains("avertissement"));
}

// When a damaged file cannot be moved (here: every name it could take is taken), the start is refused
// and nothing is written over it.
TEST_F(FichierEtatAbime, UnFichierAbimeQuOnNePeutDeplacerRefuseLeDemarrage) {
    std::filesystem::create_directories(fichier().parent_path());
    const std::string profond = R"({"sessions":)" + std::string(10'000, '[') + std::string(10'000, ']') + "}";
    std::ofstream(fichier()) << profond;
    const std::string cote = fichier().string() + ".corrompu-20231114-221320";
    std::ofstream(cote) << "pris";
    for (int n = 2; n < 100; ++n) std::ofstream(cote + "-" + std::to_string(n)) << "pris";
    etat().sessions = {session("s", maintenant)};
    const auto avant = etat().sessions;
    const auto relu = relire_etat_wifi(etat());
    ASSERT_FALSE(relu.has_value());
    EXPECT_TRUE(
        relu.error().starts_with("Fichier d'état du partage Wi-Fi illisible (" + fichier().string() +
                                 ") : plus de 64 niveaux d'imbrication. Impossible de le mettre de côté : "))
        << relu.error();
    EXPECT_EQ(etat().sessions, avant);
    EXPECT_EQ(contenu(fichier()), profond);
    EXPECT_EQ(contenu(cote), "pris");
}

// A hand-edited file with numbers that go back or are not numbers, and devices of every shape: the
// pending log keeps an order whose numbers only grow, above the file's last one, and the devices
// read are only well-formed ones, within the per-account limit (the most recently used kept).
TEST_F(FichierEtatAbime, NumerosEtAppareilsLusAvecPrudence) {
    const auto entree = [](json numero) {
        json e = {{"id", "x"}, {"op_uuid", "op"}, {"table", "t"}, {"type", "delete"}};
        if (!numero.is_null()) e["numero"] = numero;
        return e;
    };
    json appareils = json::parse(R"({
      "c1": {
        "ZZ": {"seq": 5},
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"seq": "5"},
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb": {"seq": 7, "usage": 3,
          "recents": [[6, "op-6"], [7, "op-7"], [9, "op-9"], [5, 5], ["4", "op-4"], [3, ""], 12]},
        "cccccccccccccccccccccccccccccccc": {"seq": 18446744073709551615},
        "dddddddddddddddddddddddddddddddd": {"seq": 9007199254740992},
        "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee": {"seq": 1e300},
        "ffffffffffffffffffffffffffffffff": {"seq": 9007199254740991}
      },
      "c2": 5
    })");
    // c, d and e: numbers no browser holds, damage: those devices start again from 0.
    for (int i = 0; i < 70; ++i) {
        char appareil[33];
        std::snprintf(appareil, sizeof appareil, "%032x", i);
        appareils["c3"][appareil] = {{"seq", 1}, {"usage", i}};
    }
    std::filesystem::create_directories(fichier().parent_path());
    std::ofstream(fichier()) << json{
        {"appareils", appareils},
        {"mutations", {entree(5), entree(5), entree("x"), entree(nullptr), entree(40)}},
        {"numero", 20},
        {"sessions", json::array()}}.dump();
    auto nouveau = creer_wifi_runtime();
    demarrer(nouveau, COMPTES);
    const auto& e = nouveau.etat_hote->etat;
    std::vector<std::uint64_t> numeros;
    for (const auto& m : e.mutations.entrees()) numeros.push_back(m->numero);
    EXPECT_EQ(numeros, (std::vector<std::uint64_t>{5, 21, 22, 23, 40}));
    EXPECT_EQ(e.mutations.prochain_numero(), 41u);
    EXPECT_EQ(e.appareils.sequence("c1", std::string(32, 'b')), 7u);
    EXPECT_EQ(e.appareils.sequence("c1", std::string(32, 'a')), 0u);
    for (const char c : {'c', 'd', 'e'}) EXPECT_EQ(e.appareils.sequence("c1", std::string(32, c)), 0u) << c;
    EXPECT_EQ(e.appareils.sequence("c1", std::string(32, 'f')), 9007199254740991u);
    EXPECT_EQ(e.appareils.par_compte.at("c1").size(), 2u);
    // The op_uuids of the last numbers: only whole pairs up to the device's number.
    const auto& b =
        *std::find_if(e.appareils.par_compte.at("c1").begin(), e.appareils.par_compte.at("c1").end(),
                      [](const auto& a) { return a.appareil == std::string(32, 'b'); });
    EXPECT_EQ(b.recents, (std::vector<std::pair<std::uint64_t, std::string>>{{6, "op-6"}, {7, "op-7"}}));
    EXPECT_EQ(e.appareils.examiner("c1", std::string(32, 'b'), 7, "op-7"), NumeroAppareil::meme_changement);
    EXPECT_EQ(e.appareils.examiner("c1", std::string(32, 'b'), 5, "op-5"), NumeroAppareil::deja_pris);
    EXPECT_FALSE(e.appareils.par_compte.contains("c2"));
    EXPECT_EQ(e.appareils.par_compte.at("c3").size(), APPAREILS_PAR_COMPTE_MAX);
    EXPECT_EQ(e.appareils.sequence("c3", std::string(31, '0') + "5"), 0u)
        << "the least recently used left out";
    EXPECT_EQ(e.appareils.sequence("c3", std::string(30, '0') + "45"), 1u);
}
