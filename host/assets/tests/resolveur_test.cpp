/*
 * Tests the resolver on a hand-built table instead of the packed build folder. compresser produces
 * real Brotli streams for these checks. They cover lookups, fallbacks, content types, UTF-8 repair
 * of pages, damaged streams, the output cap and the exact policy text. Each test builds its own
 * table, and Table keeps the strings its views point into alive as long as the table.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/fichiers_embarques.hpp"

namespace zorvel {
namespace {

// Compresses at quality 5 with the default window into a buffer sized by the encoder's worst-case
// bound, then shrinks it to the written length. A failed compression is reported as a test
// failure.
std::string compresser(const std::string& brut) {
    std::string sortie(BrotliEncoderMaxCompressedSize(brut.size()) + 16, '\0');
    std::size_t taille = sortie.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, brut.size(),
                                      reinterpret_cast<const std::uint8_t*>(brut.data()), &taille,
                                      reinterpret_cast<std::uint8_t*>(sortie.data())));
    sortie.resize(taille);
    return sortie;
}

std::string texte(const std::vector<std::uint8_t>& octets) { return {octets.begin(), octets.end()}; }

const std::string PAGE = "<!doctype html><title>Accueil</title>";
const std::string CSS = "body{margin:0}";
const std::string SVG = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
// Begins with the prefix the resolver's signature check recognises as an icon, followed by filler.
const std::string ICO = std::string("\0\0\1\0\1\0", 6) + "icone";
const std::string PNG = std::string("\x89PNG\r\n\x1A\n", 8) + "image";
const std::string EQUIPE_PAGE = "<p>page equipe</p>";

// A small table standing in for the packed build folder; "/casse.js" is a damaged stream.
struct Table {
    std::vector<std::string> cles, blocs;  // the table's views point into these
    FichiersEmbarques valeur;

    Table() {
        // Listed in key order, since lookups binary-search the entries.
        const std::vector<std::pair<std::string, std::optional<std::string>>> fichiers = {
            {"/aide/index.html", "<p>aide</p>"},
            {"/assets/x.css", CSS},
            {"/casse.js", std::nullopt},
            {"/favicon.ico", ICO},
            {"/icon-512.png", PNG},
            {"/icones/accueil.svg", SVG},
            {"/index.html", PAGE},
            {"/liste.html", EQUIPE_PAGE},
        };
        // Reserving first keeps every stored string in place while views into them are taken.
        cles.reserve(fichiers.size());
        blocs.reserve(fichiers.size());
        for (const auto& [cle, brut] : fichiers) {
            cles.push_back(cle);
            // A text that is not Brotli makes "/casse.js" a damaged stream.
            blocs.push_back(brut ? compresser(*brut) : "pas du brotli du tout");
            valeur.fichiers.push_back({cles.back(), blocs.back()});
        }
        valeur.hashes_scripts = {"'sha256-A'", "'sha256-B'", "'sha256-C'"};
        // Only the home page has an entry, and it lists no hashes.
        valeur.hashes_pages = {{"/index.html", {}}};
    }
    // A copy's views would still point into the original's strings, so copying is deleted.
    Table(const Table&) = delete;
};

TEST(Resolution, CheminsEtReplis) {
    Table table;
    struct Cas {
        std::string chemin, contenu, type;
        bool politique;
    };
    // "/equipe" and "/icones/" name no file and get the home page. "/liste" finds "/liste.html",
    // "/aide" finds "/aide/index.html", and "/index%2Ehtml" decodes to the home page's key.
    const std::vector<Cas> cas = {
        {"", PAGE, "text/html", true},
        {"/", PAGE, "text/html", true},
        {"assets/x.css", CSS, "text/css", false},
        {"/assets/x.css", CSS, "text/css", false},
        {"/assets\\x.css", CSS, "text/css", false},
        {"/icones/accueil.svg", SVG, "image/svg+xml", false},
        {"/favicon.ico", ICO, "image/vnd.microsoft.icon", false},
        {"/icon-512.png", PNG, "image/png", false},
        {"/equipe", PAGE, "text/html", true},
        {"/icones/", PAGE, "text/html", true},
        // Keys are case-sensitive: the page comes back, as a page.
        {"/ICONES/accueil.svg", PAGE, "text/html", true},
        {"/assets/absent.js", PAGE, "text/html", true},
        {"/index%2Ehtml", PAGE, "text/html", true},
        {"/index", PAGE, "text/html", true},
        {"/liste", EQUIPE_PAGE, "text/html", true},
        {"/aide", "<p>aide</p>", "text/html", true},
        {"/aide/", "<p>aide</p>", "text/html", true},
        {"//assets/x.css", CSS, "text/css", false},
        // A damaged stream is absent: its path falls back to the page.
        {"/casse.js", PAGE, "text/html", true},
    };
    for (const auto& c : cas) {
        auto resolu = resoudre_fichier_embarque(table.valeur, c.chemin);
        ASSERT_TRUE(resolu) << c.chemin;
        EXPECT_EQ(texte(resolu->octets), c.contenu) << c.chemin;
        EXPECT_EQ(resolu->type_contenu, c.type) << c.chemin;
        EXPECT_EQ(resolu->politique.has_value(), c.politique) << c.chemin;
    }
}

// With no home page even the last fallback fails, so resolution returns nothing.
TEST(Resolution, SansPageRienNeResout) {
    FichiersEmbarques vide;
    EXPECT_FALSE(resoudre_fichier_embarque(vide, "/"));
    EXPECT_FALSE(resoudre_fichier_embarque(vide, "/equipe"));
}

// Valid multi-byte UTF-8 is kept, while the stray 0xFF byte becomes the three-byte replacement
// character.
TEST(Resolution, PageAuxOctetsInvalidesRenvoyeeEnUtf8) {
    std::string bloc = compresser("<p>caf\xC3\xA9 \xFF</p>");
    FichiersEmbarques table{.fichiers = {{"/index.html", bloc}}, .hashes_scripts = {}, .hashes_pages = {}};
    auto resolu = resoudre_fichier_embarque(table, "/");
    ASSERT_TRUE(resolu);
    EXPECT_EQ(texte(resolu->octets), "<p>caf\xC3\xA9 \xEF\xBF\xBD</p>");
}

// Each stream is placed under "/f.txt" and only the intact one decodes. Trimming two bytes leaves
// the decoder wanting input. One extra byte after the end is left unread, and that counts as
// damage as well.
TEST(Lecture, FluxEndommagesAbsents) {
    const std::string bon = compresser(std::string(10000, 'z'));
    struct Cas {
        const char* nom;
        std::string flux;
        bool present;
    };
    const std::vector<Cas> cas = {
        {"intact", bon, true},
        {"tronque", bon.substr(0, bon.size() - 2), false},
        {"octets apres la fin", bon + "x", false},
        {"vide", "", false},
        {"n'importe quoi", "\x1b\xff\xff\xff\xff garbage", false},
    };
    for (const auto& c : cas) {
        FichiersEmbarques table{.fichiers = {{"/f.txt", c.flux}}, .hashes_scripts = {}, .hashes_pages = {}};
        auto lu = lire_fichier_embarque(table, "/f.txt");
        EXPECT_EQ(lu.has_value(), c.present) << c.nom;
        if (lu) {
            EXPECT_EQ(texte(*lu), std::string(10000, 'z'));
        }
    }
    FichiersEmbarques table{.fichiers = {{"/f.txt", bon}}, .hashes_scripts = {}, .hashes_pages = {}};
    // Keys must match exactly: no leading slash is added and case matters.
    EXPECT_FALSE(lire_fichier_embarque(table, "f.txt"));
    EXPECT_FALSE(lire_fichier_embarque(table, "/F.txt"));
}

// About 3,000,000 bytes mix a repeated text line with pseudo-random bytes from a fixed seed. The
// run is repeatable and needs many decoding steps.
TEST(Lecture, FichierDePlusieursMegaoctets) {
    // Hundreds of 4,096-byte steps, with text that compresses and noise that does not.
    std::string brut;
    std::uint32_t graine = 12345;
    while (brut.size() < 3'000'000) {
        graine = graine * 1664525u + 1013904223u;
        if (graine % 3 == 0) {
            brut += "pdfMake.vfs['Roboto-Regular.ttf'] = ";
        } else {
            brut += static_cast<char>(graine >> 24);
        }
    }
    const std::string flux = compresser(brut);
    FichiersEmbarques table{
        .fichiers = {{"/assets/pdfmake.js", flux}}, .hashes_scripts = {}, .hashes_pages = {}};
    // The path has no leading slash, and the key gains one. The type then comes from the ".js"
    // extension.
    auto resolu = resoudre_fichier_embarque(table, "assets/pdfmake.js");
    ASSERT_TRUE(resolu);
    EXPECT_TRUE(texte(resolu->octets) == brut);
    EXPECT_EQ(resolu->type_contenu, "text/javascript");
}

TEST(Lecture, PlafondDeSortie) {
    const std::string flux = compresser(std::string(10000, 'z'));
    // An output exactly at the cap passes; a cap one byte lower fails.
    EXPECT_TRUE(decoder_brotli(flux, 10000));
    EXPECT_FALSE(decoder_brotli(flux, 9999));
    // A tiny stream that expands far beyond the cap (a decompression bomb) stops at the cap.
    const std::string bombe = compresser(std::string(TAILLE_MAX_DECODEE + 1, '\0'));
    EXPECT_LT(bombe.size(), 100000u);
    EXPECT_FALSE(decoder_brotli(bombe));
}

// Malformed escapes such as "100%", "%4" and "%zz" are kept literally. Bytes that are not valid
// UTF-8 become replacement characters, three for the encoded surrogate.
TEST(Etapes, DecodagePourcent) {
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"/index%2Ehtml", "/index.html"},
        {"a%2Fb", "a/b"},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"%FF", "\xEF\xBF\xBD"},
        {"%E2%82x", "\xEF\xBF\xBDx"},
        {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [entree, attendu] : cas) EXPECT_EQ(decoder_pourcent_utf8(entree), attendu) << entree;
}

// Dots are kept as written: "./x" and "../x" stay in the key, so refusing them is up to the
// caller.
TEST(Etapes, CleDeChemin) {
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"", "/"},
        {"index.html", "/index.html"},
        {"a\\b.css", "/a/b.css"},
        {"a//b", "/a/b"},
        {"./x", "/./x"},
        {"../x", "/../x"},
        {"a/", "/a"},
        {"/a", "/a"},
    };
    for (const auto& [entree, attendu] : cas) EXPECT_EQ(cle_de_chemin(entree), attendu) << entree;
}

// Follows the order in type_contenu. A text extension beats the bytes (a.txt with PNG bytes), and
// bytes beat an unknown extension (image.dat). An unknown extension with unrecognised bytes ends
// as text/html.
TEST(Etapes, TypeDeContenu) {
    const std::vector<std::uint8_t> png(PNG.begin(), PNG.end());
    const std::vector<std::uint8_t> brut = {'a', 'b', 'c'};
    struct Cas {
        const char* chemin;
        const std::vector<std::uint8_t>& octets;
        const char* type;
    };
    const std::vector<Cas> cas = {
        {"a.CSS", brut, "text/css"},
        {"a.styl", brut, "text/css"},
        {"a.csv", brut, "text/csv"},
        {"a.mjs", brut, "text/javascript"},
        {"a.json", brut, "application/json"},
        {"a.jsonld", brut, "application/ld+json"},
        {"a.txt", png, "text/plain"},
        {"image.dat", png, "image/png"},
        {"a.ico", brut, "image/vnd.microsoft.icon"},
        {"a.mp4", brut, "video/mp4"},
        {"a.rtf", brut, "application/rtf"},
        {"a.bin", brut, "application/octet-stream"},
        {"a.xyz", brut, "text/html"},
        {"equipe", brut, "text/html"},
        {"equipe", png, "image/png"},
    };
    for (const auto& c : cas) EXPECT_EQ(type_contenu(c.chemin, c.octets), c.type) << c.chemin;
}

// The whole policy string is pinned, so any change to the directives in politique_securite must
// update it. The three hashes come last, in table order.
TEST(Politique, TexteEtHashes) {
    Table table;
    EXPECT_EQ(hashes_politique(table.valeur, "/index.html"),
              (std::vector<std::string>{"'sha256-A'", "'sha256-B'", "'sha256-C'"}));
    auto resolu = resoudre_fichier_embarque(table.valeur, "/");
    ASSERT_TRUE(resolu && resolu->politique);
    EXPECT_EQ(*resolu->politique,
              "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; img-src 'self' data: blob:; "
              "font-src 'self' data:; connect-src 'self' https://zorvel-farnolt.example "
              "https://www.zorvel-farnolt.example ipc: http://ipc.localhost https://ipc.localhost "
              "http://zorvel.localhost https://zorvel.localhost http://127.0.0.1:* http://localhost:* "
              "http://*:47820; "
              "script-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob: 'sha256-A' 'sha256-B' 'sha256-C'");
}

}  // namespace
}  // namespace zorvel
