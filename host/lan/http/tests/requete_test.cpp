#include "lan/http/requete.hpp"

#include <gtest/gtest.h>

#include "lan/etat.hpp"
#include "platform/plateforme.hpp"

using namespace zorvel;

namespace {

/// Feeds `octets` in pieces of `morceau` bytes, as reads would bring them, then the peer's end.
/// `morceaux`: how many pieces were fed before the request was complete or abandoned.
std::optional<RequeteWifi> lire(std::string_view octets, std::size_t morceau = 1 << 20,
                                std::size_t* morceaux = nullptr) {
    LecteurRequete lecteur;
    std::size_t n = 0;
    for (std::size_t i = 0; i < octets.size(); i += morceau) {
        const auto etat = lecteur.recevoir(octets.substr(i, morceau));
        ++n;
        if (etat == LecteurRequete::Etat::complete || etat == LecteurRequete::Etat::abandon) break;
    }
    if (morceaux) *morceaux = n;
    if (lecteur.terminer() != LecteurRequete::Etat::complete) return std::nullopt;
    return lecteur.prendre();
}

std::optional<RequeteWifi> tete(std::string lignes) { return analyser_tete_requete(lignes + "\r\n\r\n"); }

}  // namespace

TEST(LigneDeRequete, MethodeCibleEtRequete) {
    const auto r = tete("get  /rejoindre%2Dequipe?invite=12%2034&x  HTTP/1.1 extra");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->methode, "get");  // kept as sent: dispatch compares it case-sensitively
    EXPECT_EQ(r->chemin_requete, "/rejoindre-equipe");
    EXPECT_EQ(r->chaine_requete, "invite=12%2034&x");  // the query stays encoded
    EXPECT_EQ(tete("GET /a+b.png")->chemin_requete, "/a b.png");
    EXPECT_EQ(tete("GET /x?")->chaine_requete, "");
    EXPECT_EQ(tete("GET /x?a?b")->chaine_requete, "a?b");
}

TEST(LigneDeRequete, MoinsDeDeuxMotsFermeSansReponse) {
    for (const char* ligne : {"", "GET", "   GET   ", "\t"})
        EXPECT_FALSE(tete(ligne)) << "ligne: [" << ligne << "]";
    EXPECT_FALSE(lire("GET\r\nHost: x\r\n\r\n"));
}

TEST(EnTetes, LongueurDeContenu) {
    struct Cas {
        const char* valeur;
        std::uint64_t attendu;
        std::uint64_t annoncee;  ///< before the cut: what a route's limit is compared with
    };
    const Cas cas[] = {
        {"12", 12, 12},
        {"+12", 12, 12},
        {"  12  ", 12, 12},
        {"0", 0, 0},
        {"-1", 0, 0},
        {"1e3", 0, 0},
        {"+", 0, 0},
        {"", 0, 0},
        {"1 2", 0, 0},
        {"0x10", 0, 0},
        {"10000000", 4'194'304, 10'000'000},
        {"18446744073709551615", 4'194'304, UINT64_MAX},  // the largest 64-bit value, then cut
        {"18446744073709551616", 0, 0},                   // beyond 64 bits
        {"99999999999999999999", 0, 0},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(lire_longueur_contenu(c.valeur), c.attendu) << "valeur: [" << c.valeur << "]";
        const auto lue = tete(std::string("POST / HTTP/1.1\r\nContent-Length: ") + c.valeur);
        EXPECT_EQ(lue->longueur, c.attendu) << "en-tête: [" << c.valeur << "]";
        EXPECT_EQ(lue->longueur_annoncee, c.annoncee) << "en-tête: [" << c.valeur << "]";
    }
    // The same length twice is one length; the name is matched without regard to case.
    const auto double_longueur = tete("POST / HTTP/1.1\r\ncontent-length: 5\r\n  CONTENT-LENGTH  :  5 ");
    EXPECT_EQ(double_longueur->longueur, 5u);
    EXPECT_FALSE(double_longueur->cadrage_ambigu);
}

// Where the body ends must not be open to two readings (how requests are smuggled past a proxy):
// differing lengths, or any Transfer-Encoding, are refused before a byte of the body is taken.
TEST(ContrebandeRequetes, CadrageAmbiguRefuse) {
    const struct {
        const char* entetes;
        bool ambigu;
    } cas[] = {
        {"Content-Length: 5\r\nContent-Length: 50", true},
        {"Content-Length: 5\r\ncontent-length: +5", true},  // the same number written otherwise
        {"Transfer-Encoding: chunked", true},
        {"transfer-encoding:  identity\r\nContent-Length: 11", true},
        {"Content-Length: 11\r\nTRANSFER-ENCODING: gzip, chunked", true},
        {"Content-Length: 5\r\nContent-Length: 5", false},
        {"Content-Length: 5\r\nX-Transfer-Encoding: chunked", false},
    };
    for (const auto& c : cas) {
        const std::string octets =
            std::string("POST /api/wifi/login HTTP/1.1\r\n") + c.entetes + "\r\n\r\n{\"a\":1}";
        EXPECT_EQ(tete(std::string("POST / HTTP/1.1\r\n") + c.entetes)->cadrage_ambigu, c.ambigu)
            << c.entetes;
        for (const std::size_t morceau : {std::size_t{1}, std::size_t{1} << 20}) {
            LecteurRequete lecteur;
            auto etat = LecteurRequete::Etat::tete;
            for (std::size_t i = 0; i < octets.size() && etat == LecteurRequete::Etat::tete; i += morceau)
                etat = lecteur.recevoir(std::string_view(octets).substr(i, morceau));
            EXPECT_EQ(etat == LecteurRequete::Etat::refus, c.ambigu) << c.entetes;
            if (c.ambigu) EXPECT_EQ(lecteur.prendre().corps, "") << c.entetes;
        }
    }
}

TEST(EnTetes, JetonPorteur) {
    struct Cas {
        const char* lignes;
        const char* jeton;
    };
    const Cas cas[] = {
        {"Authorization: Bearer abc", "abc"},
        {"authorization:   bearer   abc  ", "abc"},
        {"Authorization: BEARER abc", ""},
        {"Authorization: Basic abc", ""},
        {"Authorization: Bearer", ""},
        {"Authorization: Bearerabc", ""},
        {"Authorization: Bearer a\r\nAuthorization: Bearer b", "b"},
        {"Authorization: Bearer a\r\nAuthorization: Basic b", "a"},  // another scheme leaves the token
        {"Authorization Bearer a", ""},                              // no ":"
        {"X: y\r\nsans deux points\r\nAuthorization: bearer z:w", "z:w"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(tete(std::string("GET / HTTP/1.1\r\n") + c.lignes)->jeton_porteur, c.jeton) << c.lignes;
}

// The tag a device holds; a value longer than any tag of this host is dropped, not kept per request.
TEST(EnTetes, EtiquetteConnue) {
    const std::pair<std::string, std::string> cas[] = {
        {"If-None-Match: \"0123\"", "\"0123\""},
        {"if-none-match:   W/\"a\", \"b\"  ", "W/\"a\", \"b\""},
        {"If-None-Match: " + std::string(64, 'x'), std::string(64, 'x')},
        {"If-None-Match: " + std::string(65, 'x'), ""},
        {"X: y", ""},
    };
    for (const auto& [ligne, attendu] : cas) {
        const auto r = tete("GET /api/wifi/snapshot HTTP/1.1\r\n" + ligne);
        ASSERT_TRUE(r) << ligne;
        EXPECT_EQ(r->etiquette_connue, attendu) << ligne;
    }
}

TEST(EnTetes, OctetsInvalidesRemplaces) {
    const auto r = tete("GET /\xff\xfe HTTP/1.1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->chemin_requete, "/\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(DecodagePourcent, Cas) {
    struct Cas {
        const char* entree;
        const char* sortie;
    };
    const Cas cas[] = {
        {"a%20b", "a b"},   {"a+b", "a b"}, {"%2B", "+"},   {"%2d%2D", "--"},  {"100%", "100%"},
        {"%4", "%4"},       {"%zz", "%zz"}, {"%%41", "%A"}, {"A%C3%A9", "Aé"}, {"%C3", "\xEF\xBF\xBD"},
        {"%2e%2E/", "../"}, {"", ""},
    };
    for (const auto& c : cas) EXPECT_EQ(decoder_composant_url(c.entree), c.sortie) << "entrée: " << c.entree;
}

TEST(ParametreDeRequete, Cas) {
    struct Cas {
        const char* requete;
        const char* nom;
        const char* valeur;
    };
    const Cas cas[] = {
        {"identifiant=A%C3%A9&identifiant=x", "identifiant", "Aé"},
        {"identifiant&identifiant=x", "identifiant", "x"},  // a piece without "=" is skipped
        {"identifiant", "identifiant", ""},
        {"a=1&b=2+3", "b", "2 3"},
        {"a=1=2", "a", "1=2"},
        {"Identifiant=x", "identifiant", ""},  // names are compared exactly
        {"id%65=x", "ide", ""},                // and undecoded
        {"", "a", ""},
        {"&&a=&", "a", ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(lire_parametre_requete(c.requete, c.nom), c.valeur) << c.requete << " / " << c.nom;
}

TEST(LectureDeLaTete, OctetParOctet) {
    const auto r = lire("GET /x?y=1 HTTP/1.1\r\nAuthorization: Bearer t\r\n\r\n", 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->chemin_requete, "/x");
    EXPECT_EQ(r->jeton_porteur, "t");
}

TEST(LectureDeLaTete, PlafondDeTaille) {
    // The bytes gathered are checked after each piece: with one byte at a time, a head of 65,536
    // bytes (blank line included) completes, one of 65,537 does not.
    const auto tete_de = [](std::size_t total) {
        const std::string debut = "GET / HTTP/1.1\r\nX: ";
        return debut + std::string(total - debut.size() - 4, 'a') + "\r\n\r\n";
    };
    EXPECT_TRUE(lire(tete_de(65'536), 1));
    EXPECT_FALSE(lire(tete_de(65'537), 1));
    std::size_t morceaux = 0;
    EXPECT_FALSE(lire(std::string(70'000, 'a'), 4096, &morceaux));
    EXPECT_EQ(morceaux, 16u);  // abandoned once past the cap, not read on to the end
}

TEST(LectureDeLaTete, PairIncompletOuMuet) {
    EXPECT_FALSE(lire(""));
    EXPECT_FALSE(lire("GET / HTTP/1.1\r\n"));
    EXPECT_FALSE(lire("GET / HTTP/1.1\n\n"));  // the head ends only with CR LF CR LF
}

TEST(LectureDuCorps, LongueurEtDebordement) {
    struct Cas {
        const char* nom;
        std::string octets;
        std::size_t morceau;
        std::string corps;
    };
    const std::string t = "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    const Cas cas[] = {
        {"dans le même paquet", t + "abcde", 1 << 20, "abcde"},
        {"octet par octet", t + "abcde", 1, "abcde"},
        {"excédent coupé", t + "abcdefgh", 1 << 20, "abcde"},
        {"excédent coupé, lectures suivantes", t + "abcdefgh", 3, "abcde"},
        {"corps court: le pair s'arrête", t + "ab", 1 << 20, "ab"},
        {"sans Content-Length", "POST / HTTP/1.1\r\n\r\nxyz", 1 << 20, ""},
    };
    for (const auto& c : cas) {
        const auto r = lire(c.octets, c.morceau);
        ASSERT_TRUE(r) << c.nom;
        EXPECT_EQ(r->corps, c.corps) << c.nom;
    }
}

TEST(LectureDuCorps, CorpsPlafonneA4Mio) {
    std::string octets = "POST / HTTP/1.1\r\nContent-Length: 9999999\r\n\r\n" + std::string(4'194'400, 'x');
    const auto r = lire(std::move(octets));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->longueur, 4'194'304u);
    EXPECT_EQ(r->corps.size(), 4'194'304u);
}

TEST(Horodatage, IsoUtcAvecMillisecondes) {
    struct Cas {
        std::int64_t ms;
        const char* texte;
    };
    const Cas cas[] = {
        {1'772'874'301'042, "2026-03-07T09:05:01.042Z"},
        {0, "1970-01-01T00:00:00.000Z"},
        {-5'000, "1970-01-01T00:00:00.000Z"},  // a clock before 1970 reads as 1970
        {951'782'400'999, "2000-02-29T00:00:00.999Z"},
    };
    for (const auto& c : cas) {
        plateforme::remplacer_horloge([&] { return c.ms; });
        EXPECT_EQ(horodatage_iso_utc(), c.texte) << c.ms;
    }
    plateforme::remplacer_horloge({});
}
