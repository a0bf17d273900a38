/*
 * Tests the Windows installer path: the checks on destination URLs and expected SHA-256 digests,
 * the cleaning of file names, and the `telecharger_et_lancer_maj_exe` command from end to end. The
 * fixture points LOCALAPPDATA into a temporary folder, puts a fake curl first on PATH, swaps the
 * publisher host and replaces the launcher with a lambda that records paths. It then registers the
 * update commands in a table. Each test drives the command through `appeler`, scripts curl's body
 * and exit code, and inspects the updates folder, the launched paths and curl's exact arguments.
 */
#include "updates/installeur.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "crypto/empreintes.hpp"
#include "curl_factice.hpp"
#include "files/editeur.hpp"
#include "updates/commandes_mises_a_jour.hpp"

namespace {

using namespace zorvel::essais;

const std::string kHoteInstalleur = "zorvel-farnolt.example";
const std::string kUrlInstalleur = "https://www." + kHoteInstalleur + "/telechargements/setup-2.3.0.exe";
const std::string kInvalide = "Installeur invalide supprimé automatiquement. Vos données sont intactes.";

// Builds fake installer bytes: `debut` (default "MZ") padded up to `taille` with `i * 7` cut to a
// char, so `taille` 4 gives "MZ" followed by bytes 14 and 21. A `debut` longer than `taille` comes
// back unchanged, which is why the empty case below passes "" directly.
std::string installeur(std::size_t taille, const std::string& debut = "MZ") {
    std::string octets = debut;
    for (std::size_t i = octets.size(); i < taille; ++i) octets.push_back(static_cast<char>(i * 7));
    return octets;
}

// Goes through unsigned char so bytes above 127 never reach `toupper` as negative values. It is
// used to show that the expected digest is matched without regard to case.
std::string majuscules(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(InstalleurControles, DestinationsEtEmpreintes) {
    zorvel::remplacer_hote_editeur(kHoteInstalleur);
    EXPECT_TRUE(zorvel::url_installeur_autorisee("https://www." + kHoteInstalleur + "/a.exe"));
    EXPECT_TRUE(zorvel::url_installeur_autorisee("https://" + kHoteInstalleur + "/"));
    EXPECT_FALSE(zorvel::url_installeur_autorisee("http://www." + kHoteInstalleur + "/a.exe"));
    EXPECT_FALSE(zorvel::url_installeur_autorisee("https://" + kHoteInstalleur + ".evil.example/a.exe"));
    EXPECT_FALSE(zorvel::url_installeur_autorisee("https://" + kHoteInstalleur));
    EXPECT_FALSE(zorvel::url_installeur_autorisee("https://Www." + kHoteInstalleur + "/a.exe"));
    // Restores the default host so the digest checks and later tests do not depend on this one.
    zorvel::remplacer_hote_editeur(std::nullopt);

    const std::string hex(64, 'a');
    // Surrounding spaces, tab and CRLF are trimmed and the letters lowercased before the length is
    // checked.
    EXPECT_EQ(zorvel::normaliser_empreinte(" \t" + std::string(64, 'A') + "\r\n"), hex);
    EXPECT_EQ(zorvel::normaliser_empreinte(std::string(64, 'z')),
              std::string(64, 'z'));  // not hex: never matches
    // Any length other than 64 gives nullopt, and inner whitespace is not trimmed: 63 chars plus "
    // a" makes 65, so it is refused too.
    EXPECT_EQ(zorvel::normaliser_empreinte(std::string(63, 'a')), std::nullopt);
    EXPECT_EQ(zorvel::normaliser_empreinte(std::string(65, 'a')), std::nullopt);
    EXPECT_EQ(zorvel::normaliser_empreinte(std::string(63, 'a') + " a"), std::nullopt);

    // The digest comes out as lowercase hex, which is the form the command reports back.
    EXPECT_EQ(zorvel::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(zorvel::secrets_egaux(hex, hex));
    // A difference in the last character alone, or a difference in length, both make the
    // comparison false.
    EXPECT_FALSE(zorvel::secrets_egaux(hex, std::string(63, 'a') + "b"));
    EXPECT_FALSE(zorvel::secrets_egaux(hex, std::string(63, 'a')));
}

TEST(InstalleurControles, NomDuFichier) {
    const struct {
        std::string donne, attendu;
    } cas[] = {
        {"ZORVEL-Setup-2.3.0.exe", "ZORVEL-Setup-2.3.0.exe"},
        {"Setup.EXE", "Setup.EXE"},
        {"setup", "setup.exe"},
        {"setup.apk", "setup.apk.exe"},
        {"../setup.exe", "_setup.exe"},
        {"mise..a.jour.exe", "zorvel-update-setup.exe"},
        {"", "zorvel-update-setup.exe"},
        {" . . ", "zorvel-update-setup.exe"},  // not " .exe"
        {"Mise à jour.exe", "Mise _ jour.exe"},
        {"C:\\Windows\\evil.exe", "C__Windows_evil.exe"},
    };
    // The cases show the naming rules. An `.exe` ending is kept whatever its case, and any other
    // name gets `.exe` appended. `:`, slashes, backslashes and each non-ASCII character become
    // `_`; "à" is two bytes but yields one `_`. A name with an inner "..", or with nothing usable
    // in it, falls back to `zorvel-update-setup.exe`.
    for (const auto& c : cas) EXPECT_EQ(zorvel::nom_installeur(c.donne), c.attendu) << c.donne;
}

/// LOCALAPPDATA under a temporary folder, a fake curl first on PATH and a launcher that records.
class Installeur : public ::testing::Test {
protected:
    void SetUp() override {
        // LOCALAPPDATA must be set before any command runs, because the updates folder is resolved
        // under it.
        env.fixer("LOCALAPPDATA", (racine.chemin() / "locales").string());
        zorvel::remplacer_hote_editeur(kHoteInstalleur);
        // The lambda keeps each requested path and fails on demand, so launch failures can be
        // tested without starting a process. It reads `echec_lancement` at call time, so a test
        // can flip it after SetUp.
        zorvel::remplacer_lanceur_installeur(
            [this](const fs::path& chemin) -> std::expected<void, std::string> {
                lances.push_back(chemin);
                if (echec_lancement) return std::unexpected(std::string("Exec format error (os error 8)"));
                return {};
            });
        zorvel::enregistrer_commandes_mises_a_jour(table);
    }
    void TearDown() override {
        zorvel::remplacer_hote_editeur(std::nullopt);
        // nullptr brings back the system launcher; LancementImpossibleGardeLeFichierVerifie does
        // this on purpose to reach the real one.
        zorvel::remplacer_lanceur_installeur(nullptr);
    }

    // Sends the three named arguments the command reads; the URL defaults to the allowed test
    // installer.
    zorvel::ResultatCommande telecharger(const std::string& nom, const std::string& empreinte,
                                         const std::string& url = kUrlInstalleur) {
        return appeler(table, "telecharger_et_lancer_maj_exe",
                       {{"url", url}, {"nomFichier", nom}, {"sha256Attendu", empreinte}});
    }
    fs::path updates() const { return racine.chemin() / "locales" / "ZORVEL" / "updates"; }
    // `directory_iterator` throws if the folder is missing, so a count of zero also shows the
    // folder exists and holds no leftovers.
    std::size_t fichiers_dans_updates() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(updates()), fs::directory_iterator()));
    }

    Environnement env;
    DossierTemporaire racine;
    // Declared after `env` because it is built from it, and members are initialised in declaration
    // order.
    CurlFactice curl{env};
    zorvel::TableCommandes table;
    std::vector<fs::path> lances;
    bool echec_lancement = false;
};

TEST_F(Installeur, VerifieEtLanceAvecLesArgumentsExactsDeCurl) {
    const std::string octets = installeur(2048);
    curl.repondre("corps", octets);
    const std::string empreinte = zorvel::sha256_hex(octets);

    // The digest is sent uppercase and padded, yet the reply carries the lowercase form, so
    // normalisation runs before comparison and reporting.
    const auto r = telecharger("ZORVEL-Setup-2.3.0.exe", "  " + majuscules(empreinte) + "\n");
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto chemin = updates() / "ZORVEL-Setup-2.3.0.exe";
    // Parsing before comparing makes the check independent of key order in the reply.
    const auto valeur = nlohmann::json::parse(**r);
    EXPECT_EQ(valeur, (nlohmann::json{{"message", "Installeur Windows vérifié (SHA-256 conforme) et lancé."},
                                      {"ok", true},
                                      {"path", chemin.string()},
                                      {"sha256", empreinte}}));
    EXPECT_EQ(lire_fichier(chemin), octets);
    EXPECT_EQ(lances, std::vector<fs::path>{chemin});
    // One file means the `.telechargement` temporary was renamed rather than left beside the final
    // file.
    EXPECT_EQ(fichiers_dans_updates(), 1u);

    // curl writes beside the final name, which only a verified file ever takes.
    const std::vector<std::string> attendus = {"--globoff",
                                               "--fail",
                                               "--silent",
                                               "--show-error",
                                               "--location",
                                               "--max-time",
                                               "180",
                                               "--user-agent",
                                               "ZORVEL-App/2.1",
                                               "-o",
                                               (updates() / "ZORVEL-Setup-2.3.0.exe.telechargement").string(),
                                               kUrlInstalleur};
    // `--fail` makes an HTTP error a nonzero exit, and `--max-time 180` bounds the download.
    EXPECT_EQ(curl.arguments(), attendus);
}

TEST_F(Installeur, FichiersRefusesSupprimes) {
    const std::string bon = installeur(2048);
    std::string derniere_differente = zorvel::sha256_hex(bon);
    // Changes only the last hex character, '0' to '1' and anything else to '0', so the digest
    // differs from the true one by exactly one place.
    derniere_differente.back() = derniere_differente.back() == '0' ? '1' : '0';
    const struct {
        const char* nom;
        std::string corps, empreinte, erreur;
    } cas[] = {
        {"1023 octets", installeur(1023), zorvel::sha256_hex(installeur(1023)), kInvalide},
        {"sans MZ", installeur(4096, "PK"), zorvel::sha256_hex(installeur(4096, "PK")), kInvalide},
        {"vide", "", zorvel::sha256_hex(""), kInvalide},
        {"empreinte différente au dernier caractère", bon, derniere_differente,
         "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."},
    };
    for (const auto& c : cas) {
        curl.repondre("corps", c.corps);
        const auto r = telecharger("setup.exe", c.empreinte);
        ASSERT_FALSE(r.has_value()) << c.nom;
        EXPECT_EQ(r.error(), c.erreur) << c.nom;
        // Zero files after each case shows a refused download is deleted, not just left unrenamed.
        EXPECT_EQ(fichiers_dans_updates(), 0u) << c.nom;
    }
    EXPECT_TRUE(lances.empty());
}

TEST_F(Installeur, EchecDeCurlSupprimeLAncienEtLeNouveau) {
    fs::create_directories(updates());
    ecrire_fichier(updates() / "setup.exe", "ancienne version");
    curl.repondre("corps", "<html>404</html>");
    // Exit code 22 is what curl returns for an HTTP error under `--fail`. The old `setup.exe` of
    // the same name is removed as well as the partial download.
    curl.repondre("code", "22");
    const auto r = telecharger("setup.exe", std::string(64, 'a'));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Téléchargement interrompu. Appuyez sur Réessayer.");
    EXPECT_EQ(fichiers_dans_updates(), 0u);
}

TEST_F(Installeur, LancementImpossibleGardeLeFichierVerifie) {
    const std::string octets = installeur(1024);
    curl.repondre("corps", octets);
    echec_lancement = true;
    // "setup" becomes `setup.exe`, and a launch failure keeps the file, which has already passed
    // verification.
    const auto r = telecharger("setup", zorvel::sha256_hex(octets));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Ouverture de l'installeur impossible : Exec format error (os error 8)");
    EXPECT_EQ(lire_fichier(updates() / "setup.exe"), octets);

    // The real launch on this system: a downloaded file is not executable, so the system refuses it.
    zorvel::remplacer_lanceur_installeur(nullptr);
    // The second download verifies again and ends up under the same name with the same bytes.
    const auto reel = telecharger("setup", zorvel::sha256_hex(octets));
    ASSERT_FALSE(reel.has_value());
    EXPECT_EQ(reel.error(), "Ouverture de l'installeur impossible : Permission denied (os error 13)");
    EXPECT_EQ(lire_fichier(updates() / "setup.exe"), octets);
}

TEST_F(Installeur, RefusAvantToutDossierOuProcessus) {
    const struct {
        std::string url, empreinte, erreur;
    } cas[] = {
        {"http://www." + kHoteInstalleur + "/a.exe", std::string(64, 'a'),
         "Destination de téléchargement non autorisée (UNI-33)."},
        {"https://" + kHoteInstalleur + ".evil.example/a.exe", std::string(64, 'a'),
         "Destination de téléchargement non autorisée (UNI-33)."},
        {kUrlInstalleur, std::string(63, 'a'), "Empreinte SHA-256 attendue invalide."},
        {kUrlInstalleur, std::string(65, 'a'), "Empreinte SHA-256 attendue invalide."},
    };
    for (const auto& c : cas) {
        const auto r = telecharger("setup.exe", c.empreinte, c.url);
        ASSERT_FALSE(r.has_value()) << c.url;
        EXPECT_EQ(r.error(), c.erreur) << c.url;
    }
    // No `locales` folder shows that both the URL and the digest are checked before any directory
    // is created.
    EXPECT_FALSE(fs::exists(racine.chemin() / "locales"));
    EXPECT_FALSE(curl.a_ete_lance());
}

TEST_F(Installeur, DossierOuCurlIndisponibles) {
    // A regular file where `locales` should be makes folder creation fail with "not a directory"
    // (os error 20). Only the prefix and the code are checked, since the path text in between
    // varies.
    ecrire_fichier(racine.chemin() / "locales", "un fichier");
    auto r = telecharger("setup.exe", std::string(64, 'a'));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("Dossier updates inaccessible : ")) << r.error();
    EXPECT_TRUE(r.error().ends_with("(os error 20)")) << r.error();
    // The blocking file is removed so the second part gets past the folder step and reaches the
    // curl launch.
    fs::remove(racine.chemin() / "locales");

    DossierTemporaire vide;
    // An empty folder as PATH means curl cannot be found, giving os error 2.
    env.fixer("PATH", vide.chemin().string());
    r = telecharger("setup.exe", std::string(64, 'a'));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Téléchargement impossible : No such file or directory (os error 2)");
}

}  // namespace
