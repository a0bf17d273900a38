/*
 * Tests how host replies are built: the exact text of the status line and headers, the reason
 * phrase for each status, and the JSON bodies that error and data replies carry.
 */
#include "lan/http/reponse.hpp"

#include <gtest/gtest.h>

using namespace zorvel;

namespace {

// Every reply's head ends with these lines, after Content-Type, Content-Length and any
// Retry-After.
constexpr std::string_view EN_TETES_FIXES =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type, Authorization, If-None-Match\r\n"
    "Access-Control-Expose-Headers: ETag\r\n"
    "Cache-Control: no-store\r\n"
    "Connection: close\r\n\r\n";

}  // namespace

TEST(Reponse, TeteExacte) {
    // "Method Not Allowed" is 18 bytes, hence Content-Length: 18.
    EXPECT_EQ(tete_reponse_http(reponse_http(405, TYPE_TEXTE, "Method Not Allowed")),
              "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\n"
              "Content-Length: 18\r\n" +
                  std::string(EN_TETES_FIXES));
    // A shared end counts in the length; a wait to tell a device comes as Retry-After.
    auto r = reponse_http(429, TYPE_JSON, "{\"a\":");
    r.suite = std::make_shared<const std::string>("1}");
    r.reessayer_apres_s = 30;
    // Length 7 is the body's 5 bytes plus the 2 of the shared end; Retry-After comes after
    // Content-Length, before the fixed lines.
    EXPECT_EQ(tete_reponse_http(r),
              "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json; charset=utf-8\r\n"
              "Content-Length: 7\r\nRetry-After: 30\r\n" +
                  std::string(EN_TETES_FIXES));
    EXPECT_EQ(corps_entier(r), "{\"a\":1}");
}

TEST(Reponse, PhrasesDeRaison) {
    // Statuses not in the table, such as 302 and 418, get the 500 phrase, both from phrase_raison
    // and in the status line.
    const std::pair<int, const char*> cas[] = {
        {200, "OK"},
        {204, "No Content"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {413, "Payload Too Large"},
        {429, "Too Many Requests"},
        {503, "Service Unavailable"},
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
    // A quote, a closing script tag, U+2028 and a backslash must all come back unchanged once the
    // body is parsed.
    const std::string hostile = "\"</script>\u2028\\";
    const auto r = reponse_erreur(401, hostile);
    EXPECT_EQ(r.type_contenu, "application/json; charset=utf-8");
    EXPECT_EQ(nlohmann::json::parse(r.corps)["erreur"], hostile);
    // Keys are sorted at every depth and written without spaces.
    EXPECT_EQ(reponse_json(200, {{"z", 1}, {"a", {{"d", 2}, {"b", 3}}}}).corps,
              R"({"a":{"b":3,"d":2},"z":1})");
    // Invalid UTF-8 inside a value is replaced rather than throwing in a connection thread.
    EXPECT_NO_THROW(reponse_erreur(400, "\xff"));
}
