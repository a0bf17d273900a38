/*
 * Tests the command dispatcher: argument reading and its error messages, exact name lookup, table
 * registration rules, result shapes and the threading of asynchronous commands. One bench
 * registers every listed signature with bodies that only count runs, so rejections can be shown to
 * stop before any body. Another registers argument-free commands with custom bodies and hands back
 * futures without waiting. A final test compares the real table against the listed signatures, key
 * by key and type by type.
 */
#include "commandes.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

#include "application.hpp"

namespace zorvel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One expected command: its name, its argument keys with their types in reading order, and where
// it runs.
struct Signature {
    std::string nom;
    std::vector<ArgumentAttendu> arguments;
    ModeExecution mode;
};

// The thirteen commands the page may call, with their arguments in reading order.
const std::vector<Signature>& signatures() {
    using enum TypeArgument;
    // Built once on first call and returned by reference, so repeated calls yield the same vector
    // and iterators taken from separate calls can be compared.
    static const std::vector<Signature> liste = {
        {"etat_serveur_wifi", {}, ModeExecution::fil_principal},
        {"maj_snapshot_wifi", {{"snapshotJson", texte}}, ModeExecution::fil_principal},
        {"ouvrir_url_externe", {{"url", texte}}, ModeExecution::fil_principal},
        {"arreter_serveur_wifi", {}, ModeExecution::fil_principal},
        {"tirer_mutations_wifi", {}, ModeExecution::fil_principal},
        {"confirmer_mutations_wifi",
         {{"jusqua", entier}, {"comptesGen", entier}, {"invitationsGen", entier}},
         ModeExecution::fil_principal},
        {"decider_demande_wifi", {{"demandeId", texte}, {"accepter", booleen}}, ModeExecution::fil_principal},
        {"demarrer_serveur_wifi", {{"port", u16}, {"snapshotJson", texte}}, ModeExecution::fil_principal},
        {"revoquer_session_wifi", {{"token", texte}}, ModeExecution::fil_principal},
        {"debloquer_compte_wifi", {{"identifiant", texte}}, ModeExecution::fil_principal},
        {"decouvrir_maitre_wifi", {{"pkg", texte}, {"code", texte}}, ModeExecution::asynchrone},
        {"enregistrer_fichier_local",
         {{"dossierApp", texte}, {"nomFichier", texte}, {"contenuBase64", texte}, {"ouvrirApres", booleen}},
         ModeExecution::fil_principal},
        {"verifier_manifeste_maj_http", {{"url", texte}}, ModeExecution::asynchrone},
        {"telecharger_et_lancer_maj_exe",
         {{"url", texte}, {"nomFichier", texte}, {"sha256Attendu", texte}},
         ModeExecution::asynchrone},
    };
    return liste;
}

// The whole table with bodies that only count their runs, so argument checks are tested on every
// command whether or not its real body has landed.
struct Banc {
    // Members are initialized in declaration order, so wifi and fichiers exist before contexte
    // binds to them, and the pool, declared last, is destroyed first.
    TableCommandes table;
    // Atomic because asynchronous bodies increment it from pool threads.
    std::atomic<int> executions = 0;
    WifiRuntime wifi = creer_wifi_runtime();
    FichiersEmbarques fichiers;
    ContexteCommande contexte{wifi, fichiers};
    PoolTaches pool;

    Banc() {
        for (const auto& s : signatures()) {
            // Each signature becomes an entry whose body ignores its arguments and answers null;
            // the prefix is what a failing asynchronous body's message would start with.
            table.ajouter({.nom = s.nom,
                           .arguments = s.arguments,
                           .mode = s.mode,
                           .corps = [this](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande {
                               ++executions;
                               return std::nullopt;
                           },
                           .prefixe_interruption = "Tâche interrompue : "});
        }
    }

    // Dispatches one call and waits for its callback; the promise lives on this frame, which holds
    // because get() below blocks even after the 30-second check fails.
    ResultatCommande appeler(const std::string& nom, json arguments) {
        std::promise<ResultatCommande> promesse;
        auto futur = promesse.get_future();
        aiguiller_commande(table, contexte, pool,
                           {nom, std::move(arguments), [&](ResultatCommande r) { promesse.set_value(r); }});
        // A ceiling a loaded machine meets; a call that settles ends the wait at once.
        EXPECT_EQ(futur.wait_for(30s), std::future_status::ready) << nom;
        return futur.get();
    }
};

TEST(Arguments, RejetsNommantLaCleEtLaCommande) {
    Banc banc;
    struct Cas {
        std::string commande;
        json arguments;
        std::string cle;
        std::string detail;
    };
    // A JSON string whose text is "{}": the snapshot argument must be text, and an object in its
    // place is refused further down.
    const json snap = "{}";
    // For the port a JSON integer within 16 bits passes; 70000, a negative, a fraction, 47820.0
    // written as a float, a text and null all fail with the same detail.
    const std::vector<Cas> cas = {
        {"demarrer_serveur_wifi", {{"port", 70000}, {"snapshotJson", snap}}, "port", "16 bits attendu"},
        {"demarrer_serveur_wifi", {{"port", 47820.5}, {"snapshotJson", snap}}, "port", "16 bits attendu"},
        {"demarrer_serveur_wifi", {{"port", -1}, {"snapshotJson", snap}}, "port", "16 bits attendu"},
        {"demarrer_serveur_wifi", {{"port", "47820"}, {"snapshotJson", snap}}, "port", "16 bits attendu"},
        {"demarrer_serveur_wifi", {{"port", 47820.0}, {"snapshotJson", snap}}, "port", "16 bits attendu"},
        {"demarrer_serveur_wifi", {{"port", nullptr}, {"snapshotJson", snap}}, "port", "16 bits attendu"},
        {"demarrer_serveur_wifi", {{"port", 47820}}, "snapshotJson", "absente"},
        {"demarrer_serveur_wifi",
         {{"port", 47820}, {"snapshotJson", {{"a", 1}}}},
         "snapshotJson",
         "texte attendu"},
        {"decider_demande_wifi", {{"demandeId", "d1"}, {"accepter", "true"}}, "accepter", "booléen attendu"},
        {"decider_demande_wifi", {{"demandeId", "d1"}, {"accepter", 1}}, "accepter", "booléen attendu"},
        {"decider_demande_wifi", json::object(), "demandeId", "absente"},
        // The first failing key ends the reading, even when later ones are missing too.
        {"enregistrer_fichier_local", {{"nomFichier", "a.pdf"}}, "dossierApp", "absente"},
        {"enregistrer_fichier_local", json::object(), "dossierApp", "absente"},
        {"enregistrer_fichier_local",
         {{"dossierApp", "Z"}, {"nomFichier", "a.pdf"}, {"contenuBase64", ""}, {"ouvrirApres", nullptr}},
         "ouvrirApres",
         "booléen attendu"},
        {"revoquer_session_wifi", {{"token", nullptr}}, "token", "texte attendu"},
        // Past 2^53 − 1 a page's number is no longer exact; a fraction or a text is no number.
        {"confirmer_mutations_wifi",
         {{"jusqua", 9007199254740992u}, {"comptesGen", 0}, {"invitationsGen", 0}},
         "jusqua",
         "nombre entier attendu"},
        {"confirmer_mutations_wifi",
         {{"jusqua", 3}, {"comptesGen", 1.5}, {"invitationsGen", 0}},
         "comptesGen",
         "nombre entier attendu"},
        {"confirmer_mutations_wifi",
         {{"jusqua", 3}, {"comptesGen", 1}, {"invitationsGen", -1}},
         "invitationsGen",
         "nombre entier attendu"},
        {"confirmer_mutations_wifi",
         {{"jusqua", "3"}, {"comptesGen", 1}, {"invitationsGen", 1}},
         "jusqua",
         "nombre entier attendu"},
        {"maj_snapshot_wifi", json::array({"{}"}), "snapshotJson", "absente"},
        {"decouvrir_maitre_wifi", {{"pkg", "com.zorvel.app"}}, "code", "absente"},
        {"telecharger_et_lancer_maj_exe",
         {{"url", "https://x"}, {"nomFichier", 3}},
         "nomFichier",
         "texte attendu"},
    };
    // Each case must fail with one error that quotes the command and the key between guillemets
    // and carries the detail text, e.g. « port », « demarrer_serveur_wifi » and "16 bits attendu".
    for (const auto& c : cas) {
        auto resultat = banc.appeler(c.commande, c.arguments);
        const std::string ligne = c.commande + " " + c.arguments.dump();
        ASSERT_FALSE(resultat) << ligne;
        EXPECT_NE(resultat.error().find("« " + c.cle + " »"), std::string::npos)
            << ligne << " : " << resultat.error();
        EXPECT_NE(resultat.error().find("« " + c.commande + " »"), std::string::npos) << ligne;
        EXPECT_NE(resultat.error().find(c.detail), std::string::npos) << ligne << " : " << resultat.error();
    }
    // Zero runs shows each rejection happened before the body was called.
    EXPECT_EQ(banc.executions, 0);
}

TEST(Arguments, ValeursAcceptees) {
    Banc banc;
    // Extra keys such as "inconnu" are ignored, an empty text is valid text, the port bounds 0 and
    // 65535 pass, and a command with no arguments takes null or an array as its arguments.
    // 9007199254740991 is 2^53 − 1, one below the refused 2^53.
    const std::vector<std::pair<std::string, json>> cas = {
        {"demarrer_serveur_wifi", {{"port", 0}, {"snapshotJson", ""}}},
        {"demarrer_serveur_wifi", {{"port", 65535}, {"snapshotJson", "{}"}, {"inconnu", true}}},
        {"decider_demande_wifi", {{"demandeId", ""}, {"accepter", false}}},
        {"etat_serveur_wifi", nullptr},
        {"etat_serveur_wifi", json::array()},
        {"tirer_mutations_wifi", {{"plus", 1}}},
        {"confirmer_mutations_wifi",
         {{"jusqua", 0}, {"comptesGen", 9007199254740991u}, {"invitationsGen", 7}}},
        {"verifier_manifeste_maj_http", {{"url", "https://zorvel-farnolt.example/m.json"}}},
    };
    for (const auto& [nom, arguments] : cas)
        EXPECT_TRUE(banc.appeler(nom, arguments)) << nom << arguments.dump();
    // Each accepted call ran its body exactly once.
    EXPECT_EQ(banc.executions, static_cast<int>(cas.size()));
}

TEST(Arguments, LectureTypee) {
    // A definition built by hand so lire_arguments can be tested without the dispatcher.
    DefinitionCommande definition{
        .nom = "c",
        .arguments = {{"port", TypeArgument::u16},
                      {"nom", TypeArgument::texte},
                      {"oui", TypeArgument::booleen},
                      {"n", TypeArgument::entier}},
        .corps = [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande { return std::nullopt; }};
    // 4'000'000'000'000 exceeds 32 bits and must still be read whole as an entier.
    auto lus = lire_arguments(
        definition, {{"port", 47820}, {"nom", "é\"</script>"}, {"oui", true}, {"n", 4'000'000'000'000}});
    ASSERT_TRUE(lus);
    EXPECT_EQ(lus->u16("port"), 47820);
    EXPECT_EQ(lus->entier("n"), 4'000'000'000'000u);
    // Reading a key through a getter of another type, or a key never declared, throws logic_error
    // instead of converting.
    EXPECT_THROW((void)lus->entier("port"), std::logic_error);
    // The text comes back byte for byte, quote and tag characters included.
    EXPECT_EQ(lus->texte("nom"), "é\"</script>");
    EXPECT_TRUE(lus->booleen("oui"));
    EXPECT_THROW((void)lus->texte("port"), std::logic_error);
    EXPECT_THROW((void)lus->texte("absent"), std::logic_error);
}

TEST(Noms, CorrespondanceExacteSensibleALaCasse) {
    Banc banc;
    // Near misses differing only in case, spacing or length, plus the empty name.
    for (const std::string nom : {"ETAT_SERVEUR_WIFI", "Etat_serveur_wifi", " etat_serveur_wifi",
                                  "etat_serveur_wifi ", "etat_serveur", "", "inconnue"}) {
        std::optional<ResultatCommande> regle;
        // An unknown name makes aiguiller_commande return false and still call the callback with
        // an error quoting the name; regle is read right after the call, so the callback ran
        // inside it.
        bool traite = aiguiller_commande(banc.table, banc.contexte, banc.pool,
                                         {nom, json::object(), [&](ResultatCommande r) { regle = r; }});
        EXPECT_FALSE(traite) << nom;
        ASSERT_TRUE(regle && !*regle) << nom;
        EXPECT_NE(regle->error().find("« " + nom + " »"), std::string::npos) << regle->error();
    }
    EXPECT_EQ(banc.executions, 0);
}

TEST(Table, RefuseUnNomEnDouble) {
    TableCommandes table;
    auto corps = [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande { return std::nullopt; };
    table.ajouter({.nom = "a", .arguments = {}, .corps = corps});
    // ajouter throws invalid_argument for a duplicate name, an empty name or an empty body.
    EXPECT_THROW(table.ajouter({.nom = "a", .arguments = {}, .corps = corps}), std::invalid_argument);
    EXPECT_THROW(table.ajouter({.nom = "", .arguments = {}, .corps = corps}), std::invalid_argument);
    EXPECT_THROW(table.ajouter(DefinitionCommande{.nom = "b", .arguments = {}, .corps = {}}),
                 std::invalid_argument);
}

// Every command a domain registers carries the arguments, order and mode the page relies on.
TEST(Table, LesEnregistrementsSuiventLesSignatures) {
    // Goes by the names the real table holds: each must appear in signatures() with the same keys
    // and types in the same order and the same mode.
    auto table = table_des_commandes();
    for (const auto& nom : table.noms()) {
        auto attendu = std::find_if(signatures().begin(), signatures().end(),
                                    [&](const Signature& s) { return s.nom == nom; });
        ASSERT_NE(attendu, signatures().end()) << "commande hors liste : " << nom;
        // trouver finds it, as the name came from the table's own list.
        const auto* definition = table.trouver(nom);
        ASSERT_EQ(definition->arguments.size(), attendu->arguments.size()) << nom;
        for (std::size_t i = 0; i < attendu->arguments.size(); ++i) {
            EXPECT_EQ(definition->arguments[i].cle, attendu->arguments[i].cle) << nom;
            EXPECT_EQ(definition->arguments[i].type, attendu->arguments[i].type) << nom;
        }
        EXPECT_EQ(definition->mode, attendu->mode) << nom;
        // Asynchronous commands carry a prefix for interrupted runs; here only the discovery
        // command has its own wording.
        if (definition->mode == ModeExecution::asynchrone) {
            EXPECT_EQ(definition->prefixe_interruption,
                      nom == "decouvrir_maitre_wifi" ? "Découverte interrompue : " : "Tâche interrompue : ")
                << nom;
        }
    }
}

// Bench for result tests: argument-free commands with the bodies each test supplies.
struct BancCorps {
    TableCommandes table;
    WifiRuntime wifi = creer_wifi_runtime();
    FichiersEmbarques fichiers;
    ContexteCommande contexte{wifi, fichiers};
    PoolTaches pool;

    void ajouter(std::string nom, ModeExecution mode, CorpsCommande corps,
                 std::string prefixe = "Tâche interrompue : ") {
        table.ajouter({.nom = std::move(nom),
                       .arguments = {},
                       .mode = mode,
                       .corps = std::move(corps),
                       .prefixe_interruption = std::move(prefixe)});
    }
    // Returns the future without waiting, so a test can see whether the call has settled yet; the
    // shared_ptr copied into the callback keeps the promise alive after this method returns, until
    // the callback fires.
    std::future<ResultatCommande> appeler(const std::string& nom) {
        auto promesse = std::make_shared<std::promise<ResultatCommande>>();
        auto futur = promesse->get_future();
        aiguiller_commande(table, contexte, pool,
                           {nom, json::object(), [promesse](ResultatCommande r) { promesse->set_value(r); }});
        return futur;
    }
};

TEST(Resultats, ValeurNulleErreurEtExceptions) {
    BancCorps banc;
    // Quote, closing script tag, U+2028, a backslash and an accented letter: text that must come
    // through JSON encoding unchanged.
    const std::string hostile = "\"</script>\u2028\\ é";
    banc.ajouter("texte", ModeExecution::fil_principal,
                 [&](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande { return hostile; });
    banc.ajouter("nul", ModeExecution::fil_principal,
                 [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande { return std::nullopt; });
    banc.ajouter("erreur", ModeExecution::fil_principal,
                 [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande {
                     return std::unexpected("Snapshot JSON invalide : x");
                 });
    banc.ajouter(
        "lance", ModeExecution::fil_principal,
        [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande { throw std::runtime_error("boum"); });
    banc.ajouter(
        "job_lance", ModeExecution::asynchrone,
        [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande { throw std::runtime_error("boum"); });
    banc.ajouter(
        "decouverte_lance", ModeExecution::asynchrone,
        [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande {
            throw std::runtime_error("réseau");
        },
        "Découverte interrompue : ");
    banc.ajouter(
        "job_erreur", ModeExecution::asynchrone,
        [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande { return std::unexpected("refus"); });

    // resultat_en_json wraps a success as ok and valeur; the dump prints keys in sorted order,
    // which is why the error shape below reads erreur before ok.
    EXPECT_EQ(resultat_en_json(banc.appeler("texte").get()).dump(),
              json({{"ok", true}, {"valeur", hostile}}).dump());
    // Parsing the dump back yields the original text exactly.
    EXPECT_EQ(json::parse(resultat_en_json(banc.appeler("texte").get()).dump())["valeur"], hostile);
    EXPECT_EQ(resultat_en_json(banc.appeler("nul").get()).dump(), R"({"ok":true,"valeur":null})");
    EXPECT_EQ(resultat_en_json(banc.appeler("erreur").get()).dump(),
              R"({"erreur":"Snapshot JSON invalide : x","ok":false})");
    // A main-thread body that throws still settles the call, as an error.
    EXPECT_FALSE(banc.appeler("lance").get());
    // An asynchronous body's exception becomes the command's prefix followed by the exception
    // text: "Tâche interrompue : " then "boum".
    EXPECT_EQ(banc.appeler("job_lance").get().error(), "Tâche interrompue : boum");
    EXPECT_EQ(banc.appeler("decouverte_lance").get().error(), "Découverte interrompue : réseau");
    // An error the body returns itself passes through without the prefix.
    EXPECT_EQ(banc.appeler("job_erreur").get().error(), "refus");
}

TEST(Asynchrone, UnJobLentNeBloquePasLeFilPrincipal) {
    BancCorps banc;
    // The slow job blocks on a shared copy of this promise's future until the test releases it.
    std::promise<void> liberer;
    auto libere = liberer.get_future().share();
    banc.ajouter("lent", ModeExecution::asynchrone,
                 [libere](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande {
                     libere.wait();
                     return "fini";
                 });
    banc.ajouter("rapide", ModeExecution::fil_principal,
                 [](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande { return "tout de suite"; });
    auto lent = banc.appeler("lent");
    auto rapide = banc.appeler("rapide");
    // The main-thread command settled inside the dispatcher call, while the job still waits.
    ASSERT_EQ(rapide.wait_for(0s), std::future_status::ready);
    // Two stars: the outer result is a success and the inner optional holds the text.
    EXPECT_EQ(**rapide.get(), "tout de suite");
    // 50 ms without settling shows the job is still blocked on its pool thread.
    EXPECT_EQ(lent.wait_for(50ms), std::future_status::timeout);
    // Releasing the job lets it finish, and get() then waits for its answer.
    liberer.set_value();
    EXPECT_EQ(**lent.get(), "fini");
}

TEST(Asynchrone, TroisJobsEnMemeTemps) {
    BancCorps banc;
    // Counts the three jobs in; each counts down once on arrival.
    std::latch tous_partis(3);
    banc.ajouter("attend", ModeExecution::asynchrone,
                 [&](const ArgumentsLus&, ContexteCommande&) -> ResultatCommande {
                     tous_partis.count_down();
                     // Each job ends only once the three run together; a pool that ran them one by one would
                     // stall. The limit is for a loaded machine, where threads start late.
                     auto limite = std::chrono::steady_clock::now() + 30s;
                     while (!tous_partis.try_wait()) {
                         // Past the limit a job gives up with an error, which the check below
                         // turns into a failure instead of a hang.
                         if (std::chrono::steady_clock::now() > limite) return std::unexpected("seul");
                         std::this_thread::sleep_for(1ms);
                     }
                     return std::nullopt;
                 });
    std::vector<std::future<ResultatCommande>> futurs;
    // All three are dispatched before any future is read, so each returns null only if the pool
    // runs them at the same time.
    for (int i = 0; i < 3; ++i) futurs.push_back(banc.appeler("attend"));
    for (auto& futur : futurs) EXPECT_TRUE(futur.get());
}

}  // namespace
}  // namespace zorvel
