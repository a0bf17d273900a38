#include "lan/http/reponse.hpp"

#include <gtest/gtest.h>

using namespace zorvel;

namespace {

struct PuitsMemoire final : PuitsOctets {
    std::vector<std::string> ecritures;
    void ecrire(std::string_view octets) override { ecritures.emplace_back(octets); }
};

constexpr std::string_view EN_TETES_FIXES =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type, Authorization\r\n"
    "Cache-Control: no-store\r\n"
    "Connection: close\r\n\r\n";

}  // namespace

TEST(Reponse, TeteExacteEtCorpsEnDeuxEcritures) {
    PuitsMemoire puits;
    ecrire_reponse_http(puits, reponse_http(405, TYPE_TEXTE, "Method Not Allowed"));
    ASSERT_EQ(puits.ecritures.size(), 2u);
    EXPECT_EQ(puits.ecritures[0],
              "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\n"
              "Content-Length: 18\r\n" +
                  std::string(EN_TETES_FIXES));
    EXPECT_EQ(puits.ecritures[1], "Method Not Allowed");
}

TEST(Reponse, HeadGardeLaLongueurSansCorps) {
    PuitsMemoire puits;
    auto r = reponse_http(200, TYPE_HTML, std::string(1234, 'x'));
    r.sans_corps = true;
    ecrire_reponse_http(puits, r);
    ASSERT_EQ(puits.ecritures.size(), 1u);
    EXPECT_NE(puits.ecritures[0].find("\r\nContent-Length: 1234\r\n"), std::string::npos);
}

TEST(Reponse, PhrasesDeRaison) {
    const std::pair<int, const char*> cas[] = {
        {200, "OK"},
        {204, "No Content"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {500, "Internal Server Error"},
        {302, "Internal Server Error"},
        {418, "Internal Server Error"},
    };
    for (const auto& [statut, phrase] : cas) {
        EXPECT_EQ(phrase_raison(statut), phrase) << statut;
        EXPECT_TRUE(tete_reponse_http(reponse_http(statut, TYPE_TEXTE, ""))
                        .starts_with("HTTP/1.1 " + std::to_string(statut) + " " + phrase + "\r\n"))
            << statut;
    }
}

TEST(Reponse, JsonCompactTrieEtTexteHostileIntact) {
    const std::string hostile = "\"</script>\u2028\\";
    const auto r = reponse_erreur(401, hostile);
    EXPECT_EQ(r.type_contenu, "application/json; charset=utf-8");
    EXPECT_EQ(nlohmann::json::parse(r.corps)["erreur"], hostile);
    EXPECT_EQ(reponse_json(200, {{"z", 1}, {"a", {{"d", 2}, {"b", 3}}}}).corps,
              R"({"a":{"b":3,"d":2},"z":1})");
    // Invalid UTF-8 inside a value is replaced rather than throwing in a connection thread.
    EXPECT_NO_THROW(reponse_erreur(400, "\xff"));
}
