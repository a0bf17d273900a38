/*
 * Drives enregistrer_fichier_local through the command table, the same dispatcher path the front
 * end uses, inside a temporary folder removed after each test. Environment variables set in SetUp
 * decide the base folder, and the tests change them between calls to walk its fallback order. Each
 * test checks results on disk: the returned path, the file's bytes, and what is left in the folder
 * after a failure, including that no temporary file of the write remains.
 */
#include "files/enregistrement.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "files/commandes_fichiers.hpp"
#include "outils_test.hpp"

namespace {

using namespace zorvel::essais;

/// A user folder and a local data folder under a fresh temporary folder, with the Linux stand-ins of
/// the Windows variables pointing there, and the files' commands in a table.
class Enregistrement : public ::testing::Test {
protected:
    // USERPROFILE and LOCALAPPDATA are cleared so that only the HOME and XDG_DATA_HOME set here
    // decide the base folder until a test sets them itself.
    void SetUp() override {
        env.fixer("USERPROFILE", std::nullopt);
        env.fixer("LOCALAPPDATA", std::nullopt);
        env.fixer("HOME", (racine.chemin() / "home").string());
        env.fixer("XDG_DATA_HOME", (racine.chemin() / "donnees").string());
        env.fixer("TMPDIR", (racine.chemin() / "tmp").string());
        fs::create_directories(racine.chemin() / "tmp");
        zorvel::enregistrer_commandes_fichiers(table);
    }

    // Names the four arguments the dispatcher expects; ouvrir defaults to false so most tests
    // launch no opener.
    zorvel::ResultatCommande enregistrer(const std::string& dossier, const std::string& nom,
                                         const std::string& base64, bool ouvrir = false) {
        return appeler(table, "enregistrer_fichier_local",
                       {{"dossierApp", dossier},
                        {"nomFichier", nom},
                        {"contenuBase64", base64},
                        {"ouvrirApres", ouvrir}});
    }

    // Where saves land while HOME is set and the folder name needs no sanitising:
    // home/Documents/<dossierApp>.
    fs::path documents() const { return racine.chemin() / "home" / "Documents" / "ZORVEL Farnolt Pro"; }

    Environnement env;
    DossierTemporaire racine;
    zorvel::TableCommandes table;
};

TEST_F(Enregistrement, EcritDansDocumentsEtRemplaceUnFichierExistant) {
    auto r = enregistrer("ZORVEL Farnolt Pro", "releve.pdf", "SGVsbG8=");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(**r, (documents() / "releve.pdf").string());
    EXPECT_EQ(lire_fichier(documents() / "releve.pdf"), "Hello");

    // A second save under the same name must replace the whole file, not append to it or fail.
    r = enregistrer("ZORVEL Farnolt Pro", "releve.pdf", "QnllIQ");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(lire_fichier(documents() / "releve.pdf"), "Bye!");
    // Nothing else is left beside it (the temporary file of the write is gone).
    EXPECT_EQ(std::distance(fs::directory_iterator(documents()), fs::directory_iterator()), 1);

    // Empty Base64 decodes to no bytes and must still produce a zero-length file.
    r = enregistrer("ZORVEL Farnolt Pro", "vide.csv", "");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(fs::file_size(documents() / "vide.csv"), 0u);
}

// The folder and file names are sanitised separately: a bad folder name falls back to ZORVEL and a
// bad file name to document-zorvel.pdf.
TEST_F(Enregistrement, NomsAssainisAvantDeToucherLeDisque) {
    const struct {
        std::string dossier, nom, chemin_relatif;
    } cas[] = {
        {"ZORVEL Farnolt Pro", "Relevé été.pdf", "ZORVEL Farnolt Pro/Relev_ _t_.pdf"},
        {"ZORVEL Farnolt Pro", "../../x.pdf", "ZORVEL Farnolt Pro/document-zorvel.pdf"},
        {"ZORVEL Farnolt Pro", "\xf0\x9f\x93\x84 relev\xc3\xa9.pdf", "ZORVEL Farnolt Pro/_ relev_.pdf"},
        {"Ma/Structure", "  .rapport.  ", "Ma_Structure/rapport"},
        {"..", "", "ZORVEL/document-zorvel.pdf"},
        {" . . ", " . . ", "ZORVEL/document-zorvel.pdf"},  // blanks and dots: the defaults, not " "
    };
    // Every case saves the same content, so a failure points at the path rather than at decoding.
    for (const auto& c : cas) {
        const auto r = enregistrer(c.dossier, c.nom, "SGVsbG8");
        ASSERT_TRUE(r.has_value()) << c.nom << " : " << r.error();
        const auto attendu = racine.chemin() / "home" / "Documents" / c.chemin_relatif;
        EXPECT_EQ(**r, attendu.string()) << c.nom;
        EXPECT_EQ(lire_fichier(attendu), "Hello") << c.nom;
    }
}

TEST_F(Enregistrement, DossierDeBaseDeRepli) {
    // No user folder: directly under the local data folder.
    env.fixer("HOME", std::nullopt);
    // With HOME unset there is no Documents level: the application folder sits straight under the
    // data folder.
    auto r = enregistrer("ZORVEL Farnolt Pro", "a.txt", "SGVsbG8=");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(**r, (racine.chemin() / "donnees" / "ZORVEL Farnolt Pro" / "a.txt").string());

    // Neither: the temporary folder.
    env.fixer("XDG_DATA_HOME", std::nullopt);
    // With XDG_DATA_HOME also unset, the save falls back to the TMPDIR folder made in SetUp.
    r = enregistrer("ZORVEL Farnolt Pro", "a.txt", "SGVsbG8=");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(**r, (racine.chemin() / "tmp" / "ZORVEL Farnolt Pro" / "a.txt").string());
    EXPECT_EQ(lire_fichier(racine.chemin() / "tmp" / "ZORVEL Farnolt Pro" / "a.txt"), "Hello");

    // A user folder whose name is not valid UTF-8 is passed over as if unset.
    env.fixer("USERPROFILE", (racine.chemin() / "pro\xff").string());
    // The USERPROFILE path ends in a byte that is not valid UTF-8, so si_utf8 rejects it;
    // LOCALAPPDATA's folder wins, with no Documents appended.
    env.fixer("LOCALAPPDATA", (racine.chemin() / "locales").string());
    EXPECT_EQ(zorvel::dossier_base_enregistrement(), racine.chemin() / "locales");
}

TEST_F(Enregistrement, Base64RefuseNeCreeAucunDossier) {
    // A stray character, and data after the padding (two chunks joined): neither is cut and saved.
    for (const char* contenu : {"SGVsbG8-", "SGVsbG8=QnllIQ=="}) {
        // Decoding fails before create_directories runs, so not even home/Documents may exist
        // afterwards. The second content shows that data after the padding is refused rather than
        // cut off.
        const auto r = enregistrer("ZORVEL Farnolt Pro", "a.pdf", contenu);
        ASSERT_FALSE(r.has_value()) << contenu;
        EXPECT_EQ(r.error(), "Caractère base64 invalide") << contenu;
        EXPECT_FALSE(fs::exists(racine.chemin() / "home" / "Documents")) << contenu;
    }
}

// A regular file where a folder must go makes create_directories fail with ENOTDIR (os error 20),
// and the blocking file must keep its content. remove_all clears the previous pass's blocker
// first.
TEST_F(Enregistrement, UnFichierALaPlaceDuDossier) {
    // The Documents folder, then the application's folder, taken by a file.
    for (const auto& bouchon : {racine.chemin() / "home" / "Documents", documents()}) {
        fs::remove_all(racine.chemin() / "home");
        fs::create_directories(bouchon.parent_path());
        ecrire_fichier(bouchon, "ancien contenu");
        const auto r = enregistrer("ZORVEL Farnolt Pro", "a.pdf", "SGVsbG8=");
        ASSERT_FALSE(r.has_value()) << bouchon;
        EXPECT_TRUE(r.error().starts_with("Création dossier impossible : ")) << r.error();
        EXPECT_TRUE(r.error().ends_with(" (os error 20)")) << r.error();
        EXPECT_EQ(lire_fichier(bouchon), "ancien contenu");
    }
}

// A non-empty folder named a.pdf blocks the final rename (EISDIR, os error 21). A single entry in
// the folder shows that the write's temporary file was removed.
TEST_F(Enregistrement, EchecDEcritureNeLaisseRienDerriere) {
    // A folder stands where the file should go: the rename fails, the folder and its content stay.
    fs::create_directories(documents() / "a.pdf");
    ecrire_fichier(documents() / "a.pdf" / "dedans", "garde");
    const auto r = enregistrer("ZORVEL Farnolt Pro", "a.pdf", "SGVsbG8=");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("Écriture fichier impossible : ")) << r.error();
    EXPECT_TRUE(r.error().ends_with(" (os error 21)")) << r.error();
    EXPECT_EQ(lire_fichier(documents() / "a.pdf" / "dedans"), "garde");
    EXPECT_EQ(std::distance(fs::directory_iterator(documents()), fs::directory_iterator()), 1);
}

// A 3-byte file-size limit lets the first, shorter save succeed but makes the longer content fail
// part-way through the write.
TEST_F(Enregistrement, ReenregistrementRateLaisseLAncienFichierEntier) {
    ASSERT_TRUE(enregistrer("ZORVEL Farnolt Pro", "a.pdf", "SGVsbG8=").has_value());
    // A file-size limit below the new content makes the write itself fail part-way (EFBIG).
    rlimit ancienne{};
    ::getrlimit(RLIMIT_FSIZE, &ancienne);
    // Ignoring SIGXFSZ turns the exceeded limit into an EFBIG error from the write instead of
    // ending the test process.
    const auto ancien_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit basse = ancienne;
    basse.rlim_cur = 3;
    ::setrlimit(RLIMIT_FSIZE, &basse);
    // The limit and the signal handler are restored before any ASSERT, which would return early
    // and leave them in place.
    const auto r = enregistrer("ZORVEL Farnolt Pro", "a.pdf", "QnllIGJ5ZSBieWUh");
    ::setrlimit(RLIMIT_FSIZE, &ancienne);
    std::signal(SIGXFSZ, ancien_signal);

    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Écriture fichier impossible : File too large (os error 27)");
    // The old content survives whole and nothing else remains, so the failed write never touched
    // the target file.
    EXPECT_EQ(lire_fichier(documents() / "a.pdf"), "Hello");
    EXPECT_EQ(std::distance(fs::directory_iterator(documents()), fs::directory_iterator()), 1);
}

// A held xdg-open script comes first on PATH. The save must return while the script still waits,
// and its trace must show exactly one argument: the absolute path with its blank kept.
TEST_F(Enregistrement, OuvrirApresLanceLOuvreurSansLAttendre) {
    const auto programmes = racine.chemin() / "bin";
    fs::create_directories(programmes);
    const auto trace = racine.chemin() / "trace";
    ecrire_programme(programmes, "xdg-open", script_ouvreur_retenu(trace));
    env.fixer("PATH", programmes.string() + ":/usr/bin:/bin");

    const auto r = enregistrer("ZORVEL Farnolt Pro", "a b.pdf", "SGVsbG8=", true);
    ASSERT_TRUE(r.has_value()) << r.error();
    // No .fin file yet means the save returned before the opener ended.
    EXPECT_FALSE(fs::exists(fin_ouvreur(trace))) << "the save waited for the opener";
    ASSERT_TRUE(attendre_fichier(trace));
    EXPECT_EQ(lire_fichier(trace), "1|" + (documents() / "a b.pdf").string());
    // Releasing the script and waiting for .fin lets it finish before the temporary folder is
    // removed.
    liberer_ouvreur(trace);
    ASSERT_TRUE(attendre_fichier(fin_ouvreur(trace)));

    // No opener at all: the file is saved and the path returned all the same.
    env.fixer("PATH", (racine.chemin() / "vide").string());
    // PATH now names a folder with no xdg-open, so the launch fails; enregistrer_fichier_local
    // ignores that result and still returns the path.
    const auto sans = enregistrer("ZORVEL Farnolt Pro", "c.pdf", "SGVsbG8=", true);
    ASSERT_TRUE(sans.has_value()) << sans.error();
    EXPECT_EQ(**sans, (documents() / "c.pdf").string());
}

// Argument checks happen in the dispatcher. A missing dossierApp, or a string where ouvrirApres
// needs a boolean, is named in the error, and because the handler never runs, no home folder is
// created.
TEST_F(Enregistrement, ArgumentsManquantsOuMalTypesRefusesParLeRepartiteur) {
    auto r = appeler(table, "enregistrer_fichier_local", {{"nomFichier", "a"}});
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("dossierApp"), std::string::npos) << r.error();
    r = appeler(table, "enregistrer_fichier_local",
                {{"dossierApp", "d"}, {"nomFichier", "a"}, {"contenuBase64", ""}, {"ouvrirApres", "true"}});
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("ouvrirApres"), std::string::npos) << r.error();
    EXPECT_FALSE(fs::exists(racine.chemin() / "home"));
}

}  // namespace
