/*
 * Tests the update-manifest check: which URL prefixes are allowed, how curl's output becomes a
 * JSON reply string, and the `verifier_manifeste_maj_http` command. Unlike the installer command,
 * a failed or missing curl still returns a value whose `error` field holds the text. Only a
 * refused destination returns an error result. The fixture swaps the publisher host and the
 * outside-route probe, and TearDown restores both.
 */
#include "updates/manifeste.hpp"

#include <gtest/gtest.h>

#include "curl_factice.hpp"
#include "files/editeur.hpp"
#include "updates/commandes_mises_a_jour.hpp"

namespace {

using namespace zorvel::essais;

const std::string kHote = "zorvel-farnolt.example";
const std::string kUrl = "https://www." + kHote + "/wp-json/zorvel/v2/update/manifest?v=2.2.0&canal=stable";

// Allowed forms are the `www` or bare host followed by either `/wp-json/zorvel/v2/update/manifest`
// or `/index.php?rest_route=` with that route, with a query allowed after it. Scheme and host are
// case-sensitive, and a leading space, another route or a suffixed host are refused.
TEST(ManifesteDestinations, QuatrePrefixesExactsSeulement) {
    const struct {
        std::string url;
        bool autorisee;
    } cas[] = {
        {kUrl, true},
        {"https://www." + kHote + "/index.php?rest_route=/zorvel/v2/update/manifest&v=2", true},
        {"https://" + kHote + "/wp-json/zorvel/v2/update/manifest", true},
        {"https://" + kHote + "/index.php?rest_route=/zorvel/v2/update/manifest", true},
        {"http://www." + kHote + "/wp-json/zorvel/v2/update/manifest", false},
        {"HTTPS://www." + kHote + "/wp-json/zorvel/v2/update/manifest", false},
        {"https://WWW." + kHote + "/wp-json/zorvel/v2/update/manifest", false},
        {"https://www." + kHote + "/wp-json/zorvel/v2/update/other", false},
        {"https://www." + kHote + ".evil.example/wp-json/zorvel/v2/update/manifest", false},
        {" https://www." + kHote + "/wp-json/zorvel/v2/update/manifest", false},
    };
    for (const auto& c : cas) EXPECT_EQ(zorvel::url_manifeste_autorisee(c.url), c.autorisee) << c.url;
}

// curl's stdout ends with "\n" plus the status code. The split is at the last newline: the body is
// trimmed at both ends but keeps inner newlines, and the status is parsed.
TEST(ManifesteReponse, SortieDeCurlEnReponseManifeste) {
    using zorvel::plateforme::SortieProgramme;
    const struct {
        const char* nom;
        std::expected<SortieProgramme, std::string> execution;
        std::string json;
    } cas[] = {
        {"corps terminé par un saut", SortieProgramme{0, "{\"v\":1}\n\n200", ""},
         R"j({"body":"{\"v\":1}","error":"","status":200})j"},
        {"sauts intérieurs gardés", SortieProgramme{0, " a\nb\r\n\n404", ""},
         R"j({"body":"a\nb","error":"","status":404})j"},
        {"aucune réponse", SortieProgramme{0, "\n000", ""}, R"j({"body":"","error":"","status":0})j"},
        {"statut avec +", SortieProgramme{0, "x\n+201 ", ""}, R"j({"body":"x","error":"","status":201})j"},
        {"statut trop grand", SortieProgramme{0, "x\n65536", ""}, R"j({"body":"x","error":"","status":0})j"},
        {"statut illisible", SortieProgramme{0, "x\n2 00", ""}, R"j({"body":"x","error":"","status":0})j"},
        {"sans saut", SortieProgramme{0, "  doc  ", ""}, R"j({"body":"doc","error":"","status":0})j"},
        {"UTF-8 invalide", SortieProgramme{0, "\xff\n200", ""}, R"j({"body":"�","error":"","status":200})j"},
        {"échec de curl", SortieProgramme{6, "ignoré\n000", "curl: (6) Could not resolve host: x\r\n"},
         R"j({"body":"","error":"curl: (6) Could not resolve host: x","status":0})j"},
        {"curl absent", std::unexpected(std::string("No such file or directory (os error 2)")),
         R"j({"body":"","error":"curl.exe: No such file or directory (os error 2)","status":0})j"},
    };
    // Raw strings are compared, so the key order (body, error, status) and the escaping are part
    // of what is tested.
    for (const auto& c : cas) EXPECT_EQ(zorvel::reponse_manifeste(c.execution), c.json) << c.nom;
}

class ManifesteCommande : public ::testing::Test {
protected:
    void SetUp() override {
        zorvel::remplacer_hote_editeur(kHote);
        // The machine's own routes are not the test's business: a route out, unless a test says not.
        zorvel::plateforme::remplacer_route_vers_l_exterieur([] { return true; });
        zorvel::enregistrer_commandes_mises_a_jour(table);
    }
    void TearDown() override {
        zorvel::remplacer_hote_editeur(std::nullopt);
        // An empty function restores the default probe.
        zorvel::plateforme::remplacer_route_vers_l_exterieur({});
    }

    Environnement env;
    zorvel::TableCommandes table;
};

TEST_F(ManifesteCommande, CurlRecoitExactementSesArguments) {
    CurlFactice curl(env);
    curl.repondre("sortie", "{\"version\":\"2.3.0\"}\n200");
    const auto r = appeler(table, "verifier_manifeste_maj_http", {{"url", kUrl}});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(**r, R"j({"body":"{\"version\":\"2.3.0\"}","error":"","status":200})j");
    // No `--fail` here, so an HTTP error status still yields a body and a code. `-w` appends the
    // status line that `reponse_manifeste` splits off, and `--max-time` is 12 s.
    const std::vector<std::string> attendus = {"--globoff",
                                               "--silent",
                                               "--show-error",
                                               "--location",
                                               "--max-time",
                                               "12",
                                               "--user-agent",
                                               "ZORVEL-App/2.1",
                                               "-H",
                                               "Accept: application/json",
                                               "-w",
                                               "\n%{http_code}",
                                               kUrl};
    EXPECT_EQ(curl.arguments(), attendus);
}

TEST_F(ManifesteCommande, EchecDeCurlEstUneValeur) {
    CurlFactice curl(env);
    curl.repondre("code", "6");
    curl.repondre("erreurs", "curl: (6) Could not resolve host: www.zorvel-farnolt.example\n");
    const auto r = appeler(table, "verifier_manifeste_maj_http", {{"url", kUrl}});
    // Exit code 6 still produces a successful result; the caller reads the failure from `error`.
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(
        **r,
        R"j({"body":"","error":"curl: (6) Could not resolve host: www.zorvel-farnolt.example","status":0})j");
}

TEST_F(ManifesteCommande, SansCurlSurLeChemin) {
    DossierTemporaire vide;
    env.fixer("PATH", vide.chemin().string());
    const auto r = appeler(table, "verifier_manifeste_maj_http", {{"url", kUrl}});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(**r, R"j({"body":"","error":"curl.exe: No such file or directory (os error 2)","status":0})j");
}

TEST_F(ManifesteCommande, SansRouteVersLExterieurRienNEstLance) {
    CurlFactice curl(env);
    // With the probe reporting no route, the command answers at once and curl is never started.
    zorvel::plateforme::remplacer_route_vers_l_exterieur([] { return false; });
    const auto r = appeler(table, "verifier_manifeste_maj_http", {{"url", kUrl}});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(**r,
              R"j({"body":"","error":"Aucune route réseau vers Internet sur cet appareil.","status":0})j");
    EXPECT_FALSE(curl.a_ete_lance());
}

TEST_F(ManifesteCommande, UnServiceSurCetteMachineSePasseDeRoute) {
    CurlFactice curl(env);
    curl.repondre("sortie", "{}\n200");
    zorvel::plateforme::remplacer_route_vers_l_exterieur([] { return false; });
    // Each loop pass swaps the publisher host so the URL stays allowed. Loopback names and
    // addresses with a port skip the route check even though the probe says false.
    for (const std::string hote : {"localhost:8443", "www.localhost", "127.0.0.1:9", "[::1]:8443"}) {
        zorvel::remplacer_hote_editeur(hote);
        const auto r =
            appeler(table, "verifier_manifeste_maj_http",
                    {{"url", "https://" + hote + "/wp-json/zorvel/v2/update/manifest?app=farnolt"}});
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(**r, R"j({"body":"{}","error":"","status":200})j") << hote;
    }
}

TEST_F(ManifesteCommande, DestinationRefuseeAvantToutLancement) {
    CurlFactice curl(env);
    const auto r = appeler(table, "verifier_manifeste_maj_http",
                           {{"url", "http://www." + kHote + "/wp-json/zorvel/v2/update/manifest"}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Destination manifeste non autorisée (UNI-33).");
    EXPECT_FALSE(curl.a_ete_lance());
}

}  // namespace
