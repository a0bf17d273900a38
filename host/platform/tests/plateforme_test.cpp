/*
 * Tests the platform layer: the folder lookups through environment variables, the graphics check
 * on a scratch folder, the error texts, running programs without a shell, a detached launch, and
 * the random and clock substitutes. Each environment change goes through an Environnement guard,
 * which puts the variables back at the end of the test. The random source and the clock are
 * substitutes shared by the whole process, so each test restores the system's with an empty
 * function before it ends. That keeps later tests off the fixed values.
 */
#include "platform/plateforme.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "platform/tests/support/environnement.hpp"

namespace zp = zorvel::plateforme;

using zorvel::essais::Environnement;

TEST(Dossiers, DonneesLocalesSuiventLOrdreDesVariables) {
    // The guard saves each variable the first time it is changed and restores them all when the
    // test ends.
    Environnement env;
    env.fixer("LOCALAPPDATA", "/tmp/la");
    env.fixer("XDG_DATA_HOME", "/tmp/xdg");
    env.fixer("HOME", "/tmp/h");
    EXPECT_EQ(zp::dossier_donnees_locales(), std::filesystem::path("/tmp/la"));
    env.fixer("LOCALAPPDATA", nullptr);
    EXPECT_EQ(zp::dossier_donnees_locales(), std::filesystem::path("/tmp/xdg"));
    // An empty XDG_DATA_HOME counts as unset, so the lookup falls through to HOME plus
    // ".local/share".
    env.fixer("XDG_DATA_HOME", "");
    EXPECT_EQ(zp::dossier_donnees_locales(), std::filesystem::path("/tmp/h/.local/share"));
    env.fixer("HOME", nullptr);
    // LOCALAPPDATA is unset, XDG_DATA_HOME is empty and HOME is now unset, so no candidate is
    // left.
    EXPECT_EQ(zp::dossier_donnees_locales(), std::nullopt);
}

TEST(Dossiers, UtilisateurPuisHome) {
    Environnement env;
    // USERPROFILE is unset first so that HOME decides, whatever the machine running the test has
    // set.
    env.fixer("USERPROFILE", nullptr);
    env.fixer("HOME", "/tmp/h");
    EXPECT_EQ(zp::dossier_utilisateur(), std::filesystem::path("/tmp/h"));
    env.fixer("USERPROFILE", "/tmp/u");
    EXPECT_EQ(zp::dossier_utilisateur(), std::filesystem::path("/tmp/u"));
    env.fixer("USERPROFILE", nullptr);
    env.fixer("HOME", nullptr);
    EXPECT_EQ(zp::dossier_utilisateur(), std::nullopt);
}

TEST(Graphique, SeulUnNoeudDeRenduCompte) {
    // The process id in the name keeps concurrent runs apart; remove_all clears anything a crashed
    // run left behind.
    const auto dossier = std::filesystem::temp_directory_path() / ("zorvel-dri-" + std::to_string(getpid()));
    std::filesystem::remove_all(dossier);
    EXPECT_FALSE(zp::processeur_graphique_present(dossier));  // no such folder
    std::filesystem::create_directories(dossier / "by-path");
    // Neither the by-path folder nor card0 counts; only the renderD128 entry below turns the
    // answer true.
    std::ofstream(dossier / "card0").put('\n');  // a display controller alone renders nothing
    EXPECT_FALSE(zp::processeur_graphique_present(dossier));
    std::ofstream(dossier / "renderD128").put('\n');
    EXPECT_TRUE(zp::processeur_graphique_present(dossier));
    std::filesystem::remove_all(dossier);
}

TEST(TexteErreur, PorteLeNumeroDuSysteme) {
    // The expected texts assume the C library's English messages, with ENOTDIR as 20 and ENOENT as
    // 2.
    EXPECT_EQ(zp::texte_erreur_os(ENOTDIR), "Not a directory (os error 20)");
    EXPECT_EQ(zp::texte_erreur_os(std::make_error_code(std::errc::no_such_file_or_directory)),
              "No such file or directory (os error 2)");
}

TEST(Programmes, ArgumentsPassentTelsQuelsSansShell) {
    // Shell metacharacters must reach the program as one unchanged argument.
    const std::string piege = "a; echo PWNED $(id) `id` & | > /tmp/x\nb";
    // With "%s", printf writes its argument unchanged. If a shell had parsed it, the ';', '$(id)',
    // the backquotes and the newline would have split or expanded it, and the output would differ.
    auto r = zp::executer({"printf", "%s", piege});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->code_sortie, 0);
    EXPECT_EQ(r->sortie, piege);
}

TEST(Programmes, CodeDeSortieEtErreurStandard) {
    // Here a shell is asked for on purpose, to write to both streams and exit with 6.
    auto r = zp::executer({"sh", "-c", "printf oui; printf non >&2; exit 6"});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->code_sortie, 6);
    EXPECT_EQ(r->sortie, "oui");
    EXPECT_EQ(r->erreurs, "non");
}

TEST(Programmes, ProgrammeIntrouvableDonneLeTexteDuSysteme) {
    auto r = zp::executer({"zorvel-programme-qui-n-existe-pas"});
    ASSERT_FALSE(r.has_value());
    // Both ways of starting a program report a program that cannot be found with the same system
    // text.
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
    auto d = zp::lancer_detache({"zorvel-programme-qui-n-existe-pas"});
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error(), "No such file or directory (os error 2)");
}

// The child stays until the test lets it go and marks its end: a launch that waited for it would
// return after that mark, however fast or slow the machine.
TEST(Programmes, LancementDetacheRevientSansAttendre) {
    std::string modele = (std::filesystem::temp_directory_path() / "zorvel-detache-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in modele's own buffer, so modele then names the folder it
    // created.
    ASSERT_NE(::mkdtemp(modele.data()), nullptr);
    const std::filesystem::path dossier = modele;
    const auto depart = dossier / "depart", libere = dossier / "libere", fin = dossier / "fin";
    const auto existe = [](const std::filesystem::path& f, std::chrono::seconds plafond) {
        const auto limite = std::chrono::steady_clock::now() + plafond;
        while (!std::filesystem::exists(f) && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists(f);
    };
    // The child creates depart, polls for libere at most 300 times every 0.1 s (about 30 s), then
    // creates fin.
    const std::string script = ": > '" + depart.string() + "'; i=0; while [ ! -e '" + libere.string() +
                               "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; : > '" + fin.string() +
                               "'";

    ASSERT_TRUE(zp::lancer_detache({"sh", "-c", script}).has_value());
    // libere does not exist yet, so the child cannot have written fin. A launch that waited for it
    // would return only after its 30 s loop, and fin would already be there.
    EXPECT_FALSE(std::filesystem::exists(fin)) << "the launch waited for its child";
    EXPECT_TRUE(existe(depart, std::chrono::seconds(30)));
    std::ofstream(libere) << "";
    EXPECT_TRUE(existe(fin, std::chrono::seconds(30)));
    std::filesystem::remove_all(dossier);
}

TEST(Aleatoire, SourceDuSystemeEtSubstitut) {
    std::array<std::uint8_t, 32> a{}, b{};
    zp::octets_aleatoires(a);
    zp::octets_aleatoires(b);
    // Two 32-byte draws from the system source that come out equal count as a failure.
    EXPECT_NE(a, b);
    zp::remplacer_source_aleatoire([](std::span<std::uint8_t> o) { std::fill(o.begin(), o.end(), 7); });
    zp::octets_aleatoires(a);
    // The system source is restored before the checks. Both the first and the last byte being 7
    // shows the substitute filled the whole span.
    zp::remplacer_source_aleatoire({});
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[31], 7);
}

TEST(Horloge, InjectableDansLesTests) {
    zp::remplacer_horloge([] { return std::int64_t{1'700'000'000'123}; });
    EXPECT_EQ(zp::maintenant_ms(), 1'700'000'000'123);
    zp::remplacer_horloge({});
    // Once the system clock is restored, the only check is that it reads later than the fixed test
    // value.
    EXPECT_GT(zp::maintenant_ms(), 1'700'000'000'000);
}
