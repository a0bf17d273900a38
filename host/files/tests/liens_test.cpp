/*
 * Tests the link allow-list directly on raw byte strings, then the ouvrir_url_externe command
 * through the dispatcher with a held xdg-open script first on PATH. The list cases require an
 * exact, case-sensitive prefix with the slash after the host, and only visible ASCII after it. The
 * command cases check three things: an allowed link reaches the opener unchanged as one argument
 * without the call waiting; a refused link launches nothing; and a missing opener becomes an
 * error.
 */
#include "files/liens.hpp"

#include <gtest/gtest.h>

#include "files/commandes_fichiers.hpp"
#include "files/editeur.hpp"
#include "outils_test.hpp"

namespace {

using namespace zorvel::essais;

const std::string kRefus =
    "Seule l'ouverture de WhatsApp à votre demande ou du site officiel ZORVEL est autorisée.";

TEST(LiensExternes, ListeAutoriseeSurLesOctetsBruts) {
    // Built from hote_editeur(), so the cases follow whatever host the build sets.
    const std::string site = "https://www." + zorvel::hote_editeur() + "/";
    const struct {
        std::string url;
        bool autorise;
    } cas[] = {
        {"https://wa.me/242064000000?text=Bonjour%20%C3%A0%20vous", true},
        {"https://wa.me/", true},  // the bare prefix
        {"https://wa.me", false},  // no "/" after the host
        {"HTTPS://wa.me/242", false},
        {"https://WA.ME/242", false},
        {"http://wa.me/242", false},
        {" https://wa.me/242", false},
        {"https://wa.me.evil.example/242", false},
        {site + "aide/", true},
        {site, true},
        {"https://" + zorvel::hote_editeur() + "/aide/", false},  // without "www."
        {"http://www." + zorvel::hote_editeur() + "/aide/", false},
        {"/etc/passwd", false},
        {"file:///etc/passwd", false},
        // After the prefix only visible ASCII: no blank, control byte, line break or raw UTF-8.
        {"https://wa.me/242?text=a b", false},
        {"https://wa.me/242?text=a\nb", false},
        {"https://wa.me/242?text=a\tb", false},
        {std::string("https://wa.me/242\0x", 19), false},
        {"https://wa.me/242?text=\xc3\xa9", false},
        {"https://wa.me/242?text=a&b=$(id)`id`;|<>'\"~", true},
    };
    // Shell metacharacters pass the list, because the link is never given to a shell; only the
    // prefix and the byte range decide.
    for (const auto& c : cas) EXPECT_EQ(zorvel::lien_externe_autorise(c.url), c.autorise) << c.url;
}

class OuvertureLien : public ::testing::Test {
protected:
    // Installs the held script as xdg-open before each test. The trace path is fixed, so any test
    // that opens more than one link must clear the trace files between runs.
    void SetUp() override {
        fs::create_directories(dossier.chemin() / "bin");
        ecrire_programme(dossier.chemin() / "bin", "xdg-open", script_ouvreur_retenu(trace()));
        env.fixer("PATH", (dossier.chemin() / "bin").string() + ":/usr/bin:/bin");
        zorvel::enregistrer_commandes_fichiers(table);
    }
    fs::path trace() const { return dossier.chemin() / "trace"; }

    Environnement env;
    DossierTemporaire dossier;
    zorvel::TableCommandes table;
};

TEST_F(OuvertureLien, LeLienArriveEnUnSeulArgumentInchangeEtSansAttente) {
    for (const std::string url :
         {"https://wa.me/242?text=a&b=$(id)", "https://wa.me/242?t=`id`;rm${IFS}-rf"}) {
        // The .libere file must go as well, or the next script would exit at once; a stale trace
        // would also let attendre_fichier succeed too early.
        for (const auto& f : {trace(), fin_ouvreur(trace()), fs::path(trace().string() + ".libere")})
            fs::remove(f);
        const auto r = appeler(table, "ouvrir_url_externe", {{"url", url}});
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, std::nullopt);
        EXPECT_FALSE(fs::exists(fin_ouvreur(trace()))) << "the command waited for the opener";
        ASSERT_TRUE(attendre_fichier(trace()));
        // "1|" followed by the exact URL shows that one argument arrived with no shell expansion
        // or splitting.
        EXPECT_EQ(lire_fichier(trace()), "1|" + url);
        liberer_ouvreur(trace());
        ASSERT_TRUE(attendre_fichier(fin_ouvreur(trace())));
    }
}

TEST_F(OuvertureLien, RefusSansRienLancer) {
    // A line feed, an unknown host and a host with no slash after it all get the same refusal
    // message.
    for (const std::string url : {"https://wa.me/242\nid", "https://evil.example/", "https://wa.me"}) {
        const auto r = appeler(table, "ouvrir_url_externe", {{"url", url}});
        ASSERT_FALSE(r.has_value()) << url;
        EXPECT_EQ(r.error(), kRefus);
    }
    // A launch would be detached, so the test waits a little before checking that no trace
    // appeared.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(trace()));
}

TEST_F(OuvertureLien, OuvreurIntrouvable) {
    // With no xdg-open on PATH, the launch error (ENOENT, os error 2) is carried into the message.
    env.fixer("PATH", (dossier.chemin() / "vide").string());
    const auto r = appeler(table, "ouvrir_url_externe", {{"url", "https://wa.me/242"}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Ouverture externe impossible : No such file or directory (os error 2)");
}

}  // namespace
