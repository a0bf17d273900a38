/*
 * Exercises the HTTP harness helpers under gtest. The tests cover a well-formed head and its
 * parsed fields, and a table of malformed or ambiguous heads, each paired with the status its
 * Refus must carry. They also cover loopback and foreign origins and hosts, and the exact bytes of
 * a reply written without its body.
 */
#include "harness/http_harnais.hpp"

#include <gtest/gtest.h>

namespace zorvel::harnais {
namespace {

TEST(TeteHttp, RequetesLisibles) {
    // The Content-Type value has spaces on both sides that rogner must strip, and chemin must lose
    // the query and fragment.
    auto requete = analyser_tete(
        "POST /invoke?x=1#f HTTP/1.1\r\nHost: 127.0.0.1:5000\r\nContent-Type:  application/json \r\n"
        "Content-Length: 12");
    ASSERT_TRUE(requete);
    EXPECT_EQ(requete->methode, "POST");
    EXPECT_EQ(requete->chemin, "/invoke");
    EXPECT_EQ(requete->entetes.at("content-type"), "application/json");
    EXPECT_EQ(requete->longueur_corps, 12u);
}

TEST(ContrebandeRequetes, CadrageAmbiguOuInvalideRefuse) {
    // 67108865 is one byte over TAILLE_MAX_CORPS, and the last head already exceeds
    // TAILLE_MAX_TETE through its 65,536-byte header value alone.
    const std::vector<std::pair<std::string, int>> cas = {
        {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b", 400},
        {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked", 501},
        {"GET / HTTP/1.1\r\nContent-Length: -1", 400},
        {"GET / HTTP/1.1\r\nContent-Length: 1x", 400},
        {"GET / HTTP/1.1\r\nContent-Length: 99999999999999999999999", 400},
        {"GET / HTTP/1.1\r\nContent-Length: 67108865", 413},
        {"GET / HTTP/1.1\r\nNom Espace: x", 400},
        {"GET / HTTP/1.1\r\nsans deux points", 400},
        {"GET /", 400},
        {"GET / HTTP/1.1 extra", 400},
        {"GET relatif HTTP/1.1", 400},
        {"GET / FTP/1.0", 400},
        {"GET / HTTP/1.1\r\nX: " + std::string(TAILLE_MAX_TETE, 'a'), 431},
    };
    for (const auto& [tete, statut] : cas) {
        auto requete = analyser_tete(tete);
        // Printing only the first 80 bytes keeps the failure message short for the oversized head.
        ASSERT_FALSE(requete) << tete.substr(0, 80);
        EXPECT_EQ(requete.error().statut, statut) << tete.substr(0, 80);
    }
}

TEST(Origines, SeulLeBouclageEstAdmis) {
    for (const char* origine : {"http://127.0.0.1", "http://127.0.0.1:5173", "http://localhost:4173"}) {
        EXPECT_TRUE(origine_locale(origine)) << origine;
    }
    for (const char* origine :
         {"https://127.0.0.1", "http://127.0.0.1.evil.example", "http://localhost.evil",
          "http://127.0.0.1:99999", "http://127.0.0.1:", "null", "http://192.168.1.2:5173"}) {
        EXPECT_FALSE(origine_locale(origine)) << origine;
    }
    EXPECT_TRUE(hote_local("127.0.0.1:8080", 8080));
    EXPECT_TRUE(hote_local("localhost:8080", 8080));
    EXPECT_FALSE(hote_local("rebind.evil.example:8080", 8080));
    EXPECT_FALSE(hote_local("127.0.0.1:8081", 8080));
}

TEST(Reponses, HeadGardeLaLongueurSansCorps) {
    Reponse reponse{.statut = 200,
                    .type_contenu = "text/html",
                    .entetes = {{"Content-Security-Policy", "x"}},
                    .corps = "<p>"};
    // With sans_corps the bytes end right after the blank line, while Content-Length still says 3.
    EXPECT_EQ(ecrire_reponse(reponse, true),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 3\r\nCache-Control: no-store\r\n"
              "Connection: close\r\nX-Content-Type-Options: nosniff\r\nContent-Security-Policy: x\r\n\r\n");
    EXPECT_TRUE(ecrire_reponse(reponse, false).ends_with("\r\n\r\n<p>"));
}

}  // namespace
}  // namespace zorvel::harnais
