// The table packed from the real front-end build folder, and the scripts packed with it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/fichiers_embarques.hpp"
#include "assets/scripts_injectes.hpp"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; binary mode keeps line endings unchanged for the byte
// comparison.
std::string lire(const fs::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    std::ostringstream contenu;
    contenu << flux.rdbuf();
    return contenu.str();
}

// Lists each regular file under the build folder with the key the table should use: "/" plus its
// relative path with "/" separators. The list is empty when the folder is missing, and the tests
// treat that as a skip.
std::vector<std::pair<std::string, fs::path>> fichiers_dist() {
    std::vector<std::pair<std::string, fs::path>> liste;
    const fs::path dist = ZORVEL_DIST_TEST;
    if (!fs::is_directory(dist)) return liste;
    for (const auto& entree : fs::recursive_directory_iterator(dist)) {
        if (entree.is_regular_file()) {
            liste.emplace_back("/" + fs::relative(entree.path(), dist).generic_string(), entree.path());
        }
    }
    return liste;
}

// Checks that the packed table has one entry per file and that its keys strictly increase, which
// makes them sorted and unique as lookups need. Each key must also decode back to exactly the
// file's bytes.
TEST(FichiersReels, ChaqueFichierRevientOctetPourOctet) {
    const auto liste = fichiers_dist();
    if (liste.empty()) GTEST_SKIP() << "dossier de build du front end vide : " << ZORVEL_DIST_TEST;
    const auto& table = fichiers_embarques();
    EXPECT_EQ(table.fichiers.size(), liste.size());
    for (std::size_t i = 1; i < table.fichiers.size(); ++i) {
        EXPECT_LT(table.fichiers[i - 1].cle, table.fichiers[i].cle);
    }
    for (const auto& [cle, chemin] : liste) {
        auto octets = lire_fichier_embarque(table, cle);
        ASSERT_TRUE(octets) << cle;
        EXPECT_TRUE(std::string(octets->begin(), octets->end()) == lire(chemin)) << cle;
    }
}

TEST(FichiersReels, TypesDesFichiersLivres) {
    const auto& table = fichiers_embarques();
    // Without a home page every fallback fails, so the test is skipped.
    if (!lire_fichier_embarque(table, "/index.html")) GTEST_SKIP() << "pas de page dans le dossier de build";
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"/", "text/html"},
        {"/favicon.ico", "image/vnd.microsoft.icon"},
        {"/icon-512.png", "image/png"},
        {"/favicon.svg", "image/svg+xml"},
        {"/equipe", "text/html"},
    };
    for (const auto& [chemin, type] : cas) {
        // Files that a given build may lack are skipped. "/" and "/equipe" must always resolve,
        // through the home page.
        if (chemin != "/" && chemin != "/equipe" && !lire_fichier_embarque(table, chemin)) continue;
        auto resolu = resoudre_fichier_embarque(table, chemin);
        ASSERT_TRUE(resolu) << chemin;
        EXPECT_EQ(resolu->type_contenu, type) << chemin;
        // Only HTML answers carry a policy.
        EXPECT_EQ(resolu->politique.has_value(), type == "text/html") << chemin;
    }
}

// Eight threads each resolve the largest file five times at once, so the decodes overlap.
TEST(FichiersReels, HuitFilsResolventEnMemeTemps) {
    const auto liste = fichiers_dist();
    if (liste.empty()) GTEST_SKIP() << "dossier de build du front end vide";
    // The largest file makes the decodes overlap for real.
    auto plus_grand = std::max_element(liste.begin(), liste.end(), [](const auto& a, const auto& b) {
        return fs::file_size(a.second) < fs::file_size(b.second);
    });
    const std::string attendu = lire(plus_grand->second);
    std::vector<std::string> obtenus(8);
    std::vector<std::thread> fils;
    for (std::size_t i = 0; i < obtenus.size(); ++i) {
        fils.emplace_back([&, i] {
            for (int tour = 0; tour < 5; ++tour) {
                auto resolu = resoudre_fichier_embarque(fichiers_embarques(), plus_grand->first);
                std::string octets = resolu ? std::string(resolu->octets.begin(), resolu->octets.end()) : "";
                // Keeps the first result and any later one that differs, so one bad round among
                // five stays visible.
                if (tour == 0 || octets != attendu) obtenus[i] = octets;
            }
        });
    }
    for (auto& fil : fils) fil.join();
    for (const auto& obtenu : obtenus) EXPECT_TRUE(obtenu == attendu);
}

// Ties the injected scripts to the packed hashes. Each script must match its source file, contain
// no "@", and hash to the stored value.
TEST(ScriptsInjectes, HashesDesScriptsEmpaquetes) {
    const auto scripts = scripts_injectes();
    const auto& hashes = fichiers_embarques().hashes_scripts;
    ASSERT_EQ(hashes.size(), 3u);
    const char* noms[] = {"pont_interne.js", "pont_public.js", "garde.js"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(scripts[i], lire(fs::path(ZORVEL_SCRIPTS_TEST) / noms[i])) << noms[i];
        // Every placeholder was filled from the maker's settings.
        EXPECT_EQ(scripts[i].find('@'), std::string_view::npos) << noms[i];
        unsigned char condensat[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(scripts[i].data()), scripts[i].size(), condensat);
        // Base64 of the 32-byte digest takes 44 characters plus the NUL that EVP_EncodeBlock
        // writes, hence 45 bytes.
        unsigned char base64[45];
        EVP_EncodeBlock(base64, condensat, SHA256_DIGEST_LENGTH);
        EXPECT_EQ(hashes[i], "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'");
        // The 8 characters of "'sha256-", 44 of base64 and the closing quote make 53.
        EXPECT_EQ(hashes[i].size(), 53u);
    }
    EXPECT_NE(scripts[0].find("window['__ZORVEL_IPC__']"), std::string_view::npos);
    EXPECT_NE(scripts[1].find("window['__ZORVEL__']"), std::string_view::npos);
    // The home page has no hashes of its own, so its list is exactly the three script hashes.
    EXPECT_EQ(hashes_politique(fichiers_embarques(), "/index.html"), hashes);
}

}  // namespace
}  // namespace zorvel
