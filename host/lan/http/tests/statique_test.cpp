/*
 * Tests for the host's HTTP layer, in two halves. The first serves the front end through
 * servir_front_wifi, from a map-backed resolver, a real Brotli-compressed embedded table or a
 * fallback folder, and reads the replies back through corps_entier and tete_reponse_http. It
 * checks statuses, content types, the host tag injected into the page, path climbing and
 * Cache-Control. The second dispatches whole requests through repondre_requete_wifi against a
 * route table. Each route handler gets the parsed body and returns a TravailEtatWifi that runs on
 * the locked host state, so the tests read the state's revision afterwards to see whether that
 * work ran and whether its changes were kept.
 */
#include "lan/http/statique.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "assets/fichiers_embarques.hpp"
#include "lan/http/routes.hpp"
#include "lan/http/serveur.hpp"

using namespace zorvel;
using namespace std::chrono_literals;

namespace {

// The page holds "</head>" twice, so the injection tests can tell whether the tag goes before the
// first or the last one.
constexpr std::string_view PAGE = "<html><head><title>Z</title></head><body></head></body></html>";

/// A resolver with the embedded resolver's last fallback: any unknown path gives the page.
SourcesStatiques sources_factices(std::map<std::string, std::string> fichiers, bool repli_page = true) {
    SourcesStatiques s;
    // Emptied so that only the map answers, unless a test later points it at a real folder.
    s.dossier_secours.clear();
    s.resoudre = [fichiers, repli_page](std::string_view chemin) -> std::optional<FichierStatique> {
        // Keys carry no leading slash ("assets/app.js"), so a hit for the request "/assets/app.js"
        // shows the server strips the slash before asking the resolver.
        if (auto it = fichiers.find(std::string(chemin)); it != fichiers.end())
            return FichierStatique{it->second, "type/" + it->first};
        // Serves the page's text under a non-HTML type; the page cases still expect text/html,
        // which shows the served page's type does not come from the resolver.
        if (repli_page && fichiers.contains("index.html"))
            return FichierStatique{fichiers.at("index.html"), "text/javascript"};
        // With repli_page false, an unknown path resolves to nothing, which lets the tests reach
        // the server's own 404 replies.
        return std::nullopt;
    };
    return s;
}

// Copied into a std::string so that the expected bodies can be built with operator+.
const std::string META(META_HOTE_WIFI);

}  // namespace

TEST(MetaHote, AvantLePremierFinDeTete) {
    // The tag lands just before the first "</head>", after the title, and the second "</head>" is
    // left alone.
    EXPECT_EQ(injecter_meta_hote_wifi(std::string(PAGE)),
              "<html><head><title>Z</title>" + META + "</head><body></head></body></html>");
    // Text without any "</head>" gets the tag at its very start.
    EXPECT_EQ(injecter_meta_hote_wifi("<p>sans tête</p>"), META + "<p>sans tête</p>");
    // Pins the tag's exact length, so any change to it must be made on purpose.
    EXPECT_EQ(META.size(), 44u);
}

// Any path that is not a known file gets the page, including route paths and names inside
// "folders". Any path containing "..", even inside a name like "a..b.js", is refused with 404 and
// never falls back to the page.
TEST(FrontWifi, ChoixPageOuFichier) {
    const auto sources = sources_factices({{"index.html", std::string(PAGE)}, {"assets/app.js", "js"}});
    struct Cas {
        const char* chemin;
        int statut;
        bool page;  // the page with its tag, as text/html
        const char* corps;
    };
    const Cas cas[] = {
        {"/", 200, true, nullptr},
        {"/rejoindre-equipe", 200, true, nullptr},
        {"/rejoindre-equipe/abc.png", 200, true, nullptr},
        {"/equipe", 200, true, nullptr},
        {"/api/wifi/mutate", 200, true, nullptr},
        {"/assets/app.js", 200, false, "js"},
        // The page under another name (the resolver's own fallback) still carries its tag: without it
        // a collaborator's page loaded there could not find its host.
        {"/assets/manque.js", 200, true, nullptr},
        {"/index.html", 200, true, nullptr},
        {"/inconnu.v2.html", 200, true, nullptr},
        {"/../secret.txt", 404, false, "Not Found"},
        {"/assets/../x.js", 404, false, "Not Found"},
        {"/a..b.js", 404, false, "Not Found"},
        {"/../x", 404, false, "Not Found"},  // climbing is refused even where the page would come
        {"/rejoindre-equipe/..", 404, false, "Not Found"},
    };
    for (const auto& c : cas) {
        // The last argument is false for GET; true asks for a HEAD reply, as the next test shows.
        const auto r = servir_front_wifi(sources, c.chemin, false);
        EXPECT_EQ(r.statut, c.statut) << c.chemin;
        if (c.page) {
            EXPECT_EQ(r.type_contenu, "text/html; charset=utf-8") << c.chemin;
            EXPECT_EQ(corps_entier(r), injecter_meta_hote_wifi(std::string(PAGE))) << c.chemin;
        } else {
            EXPECT_EQ(corps_entier(r), c.corps) << c.chemin;
        }
    }
    // A file found by the resolver keeps the resolver's type as is.
    EXPECT_EQ(servir_front_wifi(sources, "/assets/app.js", false).type_contenu, "type/assets/app.js");
}

TEST(FrontWifi, HeadMemesEnTetesSansCorps) {
    const auto sources = sources_factices({{"index.html", std::string(PAGE)}});
    const auto get = servir_front_wifi(sources, "/", false);
    const auto head = servir_front_wifi(sources, "/", true);
    EXPECT_TRUE(head.sans_corps);
    // Comparing the rendered heads checks that HEAD changes nothing but whether the body is sent.
    EXPECT_EQ(tete_reponse_http(head), tete_reponse_http(get));
}

TEST(FrontWifi, SeulsLesFichiersAEmpreinteSontGardesEnCache) {
    // A collaborator's browser keeps a hashed file for a year and loads it again from its cache when
    // the owner's computer is gone; the page, every other file and every refusal are never stored.
    const auto sources = sources_factices({{"index.html", std::string(PAGE)},
                                           {"assets/EcranModule-dMqYTpnW.js", "js"},
                                           {"assets/index-B_-9zZ0a.css", "css"},
                                           {"assets/app.js", "js"},
                                           {"assets/sous/x-dMqYTpnW.js", "js"},
                                           {"icones/menu.svg", "svg"},
                                           {"medias/logo-dMqYTpnW.png", "png"}});
    // Both expected headers are framed by CRLF on each side, so a match must be a whole header
    // line and not part of another value.
    const std::string immuable = "\r\nCache-Control: public, max-age=31536000, immutable\r\n";
    const std::string jamais = "\r\nCache-Control: no-store\r\n";
    const std::pair<const char*, bool> cas[] = {
        {"/assets/EcranModule-dMqYTpnW.js", true},
        {"/assets/index-B_-9zZ0a.css", true},
        {"/assets/app.js", false},              // no hash in its name
        {"/assets/sous/x-dMqYTpnW.js", false},  // not directly under assets/
        {"/icones/menu.svg", false},
        {"/medias/logo-dMqYTpnW.png", false},
        {"/assets/Absent-dMqYTpnW.js", false},  // unknown: the page comes instead
        {"/", false},
        {"/index.html", false},
        {"/assets/../x-dMqYTpnW.js", false},
    };
    for (const auto& [chemin, garde] : cas) {
        const auto tete = tete_reponse_http(servir_front_wifi(sources, chemin, false));
        // Caching depends on the file actually being found, not only on its name:
        // "/assets/Absent-dMqYTpnW.js" looks hashed but gets the page, so it gets no-store.
        EXPECT_NE(tete.find(garde ? immuable : jamais), std::string::npos) << chemin;
        // Equal first and last positions, together with the find above, mean exactly one
        // Cache-Control header is sent.
        EXPECT_EQ(tete.find("Cache-Control:"), tete.rfind("Cache-Control:")) << chemin;
    }
    // What these cases show about a hashed name: it sits directly under /assets/ and has a
    // non-empty name, a dash, exactly eight characters, a dot and a non-empty extension. Letters,
    // digits, "_" and "-" are accepted in the eight, as "index-B_-9zZ0a" shows, but "!" is not. In
    // "a-b-12345678.map" the eight are "12345678" and the name is "a-b".
    const std::pair<const char*, bool> noms[] = {
        {"/assets/a-12345678.js", true},    {"/assets/-12345678.js", false},
        {"/assets/a-1234567.js", false},    {"/assets/a_12345678.js", false},
        {"/assets/a-1234567!.js", false},   {"/assets/a-12345678.", false},
        {"/assets/a-12345678", false},      {"/x/a-12345678.js", false},
        {"/assets/a-b-12345678.map", true},
    };
    for (const auto& [chemin, empreinte] : noms)
        EXPECT_EQ(est_fichier_a_empreinte(chemin), empreinte) << chemin;
}

// With neither a page nor a file, "/" gets a 404 that names the missing index.html, while any
// other path gets the plain "Not Found".
TEST(FrontWifi, SansPageNiFichier) {
    const auto vide = sources_factices({}, false);
    const auto page = servir_front_wifi(vide, "/", false);
    EXPECT_EQ(page.statut, 404);
    EXPECT_EQ(corps_entier(page), "index.html introuvable");
    EXPECT_EQ(corps_entier(servir_front_wifi(vide, "/x.png", false)), "Not Found");
}

TEST(FrontWifi, PageInvalideEnUtf8Remplacee) {
    // The byte 0xFF is not valid UTF-8 on its own.
    const auto r = servir_front_wifi(sources_factices({{"index.html", "<head>\xff</head>"}}), "/", false);
    // The bad byte becomes U+FFFD, whose UTF-8 form is EF BF BD, before the tag is injected.
    EXPECT_EQ(corps_entier(r), "<head>\xEF\xBF\xBD" + META + "</head>");
}

TEST(FrontWifi, DossierDeSecours) {
    // The process id in the folder name keeps runs that happen at the same time from sharing a
    // folder.
    const auto dossier =
        std::filesystem::temp_directory_path() / ("zorvel-secours-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier / "assets");
    std::ofstream(dossier / "assets" / "Logo.PNG") << "png";
    std::ofstream(dossier / "secret.txt") << "secret";
    SourcesStatiques sources = sources_factices({}, false);
    // The fallback folder is the assets folder itself, so "/Logo.PNG" maps to assets/Logo.PNG, and
    // secret.txt lies one level above it.
    sources.dossier_secours = dossier / "assets";
    const auto r = servir_front_wifi(sources, "/Logo.PNG", false);
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(corps_entier(r), "png");
    // The type comes from the extension without regard to case: ".PNG" gives image/png.
    EXPECT_EQ(r.type_contenu, "image/png");
    // The climb is refused even though secret.txt really exists next to the fallback folder.
    EXPECT_EQ(servir_front_wifi(sources, "/../secret.txt", false).statut, 404);
    EXPECT_EQ(servir_front_wifi(sources, "/", false).statut, 404);  // a folder is not a page
    // EXPECT failures do not leave the test, so the folder is still removed when a check above
    // fails.
    std::filesystem::remove_all(dossier);

    const std::pair<const char*, const char*> types[] = {
        {"a.html", "text/html; charset=utf-8"},
        {"a.MJS", "application/javascript; charset=utf-8"},
        {"a.css", "text/css; charset=utf-8"},
        {"a.json", "application/json; charset=utf-8"},
        {"a.svg", "image/svg+xml"},
        {"a.jpeg", "image/jpeg"},
        {"a.ico", "image/x-icon"},
        {"a.woff2", "font/woff2"},
        {"a.txt", "application/octet-stream"},
        {"js", "application/octet-stream"},
    };
    // An unknown extension, or a name with no dot at all ("js"), falls back to
    // application/octet-stream.
    for (const auto& [nom, type] : types) EXPECT_EQ(type_contenu_secours(nom), type) << nom;
}

TEST(TraverseeChemins, ResolveurEmbarqueNeDecodePasDeuxFois) {
    // A real embedded table: "%2e" sent double-encoded must not become "." in the resolver.
    std::vector<std::string> flux;
    // Compresses a text at quality 5 and stores it in flux, returning a view of that stored
    // string; the table keeps only views, so flux must outlive sources.
    const auto compresser = [&](std::string_view texte) -> std::string_view {
        std::string sortie(BrotliEncoderMaxCompressedSize(texte.size()) + 16, '\0');
        // BrotliEncoderCompress reads taille as the room available and writes back the compressed
        // size, which the resize below keeps.
        std::size_t taille = sortie.size();
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, texte.size(),
                              reinterpret_cast<const std::uint8_t*>(texte.data()), &taille,
                              reinterpret_cast<std::uint8_t*>(sortie.data()));
        sortie.resize(taille);
        flux.push_back(std::move(sortie));
        return flux.back();
    };
    // Reserved before the three calls so that no reallocation moves the stored strings; for short
    // strings a move can change their buffer, which would leave earlier views dangling.
    flux.reserve(3);
    FichiersEmbarques fichiers;
    // The keys hold a literal "%" and a name with "..", so the test can tell whether the resolver
    // decodes "%2e" a second time.
    fichiers.fichiers = {{"/a%.png", compresser("pourcent")},
                         {"/a..png", compresser("points")},
                         {"/index.html", compresser(PAGE)}};
    const auto sources = sources_embarquees(fichiers);
    // A literal percent in the request matches the key that contains it.
    EXPECT_EQ(corps_entier(servir_front_wifi(sources, "/a%.png", false)), "pourcent");
    // Not "/a..png": the resolver's fallback, the page (with its tag, as under any name).
    EXPECT_EQ(corps_entier(servir_front_wifi(sources, "/a%2e.png", false)),
              injecter_meta_hote_wifi(std::string(PAGE)));
    const auto page = servir_front_wifi(sources, "/", false);
    EXPECT_EQ(corps_entier(page), injecter_meta_hote_wifi(std::string(PAGE)));
}

// ---- Dispatch ------------------------------------------------------------------------------------

namespace {

// Sets only the method and the path; the body and the bearer token stay empty.
RequeteWifi requete(std::string methode, std::string chemin) {
    RequeteWifi r;
    r.methode = std::move(methode);
    r.chemin_requete = std::move(chemin);
    return r;
}

// The mutate route adds 1 to the revision and echoes both the raw body and the parsed one, and it
// accepts an anonymous body up to TAILLE_MAX_CORPS. The panne route adds 100 and then throws, so a
// test can see whether a failed change is kept.
ContexteHttp contexte_essai() {
    auto routes = std::make_shared<TableRoutes>();
    routes->ajouter("POST", "/api/wifi/mutate",
                    [](const RequeteWifi& r, nlohmann::json corps) {
                        // The handler runs before the lock is taken; it only captures the body by
                        // value, and the returned work is what runs on the state.
                        return TravailEtatWifi([brut = r.corps, lu = std::move(corps)](EtatHoteWifi& e) {
                            e.revision += 1;
                            return reponse_json(200, {{"brut", brut}, {"lu", lu}, {"ok", true}});
                        });
                    },
                    {.corps_anonyme = limites_http::TAILLE_MAX_CORPS});
    routes->ajouter("POST", "/api/wifi/panne", [](const RequeteWifi&, nlohmann::json) {
        return TravailEtatWifi([](EtatHoteWifi& e) -> ReponseWifi {
            e.revision += 100;
            throw std::runtime_error("panne");
        });
    });
    return ContexteHttp{creer_wifi_runtime(), routes, sources_factices({{"index.html", std::string(PAGE)}})};
}

}  // namespace

// OPTIONS gives 204 with an empty body on any path, "*" included. GET and HEAD on a route's path
// fall through to the page. Every other method that matches no route gets 405. Method and path are
// compared with case: "post" and "/api/wifi/Mutate" match nothing.
TEST(Aiguillage, TableDesCas) {
    const auto ctx = contexte_essai();
    struct Cas {
        const char* methode;
        const char* chemin;
        int statut;
        const char* type;
    };
    const Cas cas[] = {
        {"OPTIONS", "/api/wifi/mutate", 204, "text/plain"},
        {"OPTIONS", "*", 204, "text/plain"},
        {"POST", "/api/wifi/mutate", 200, "application/json; charset=utf-8"},
        {"GET", "/api/wifi/mutate", 200, "text/html; charset=utf-8"},  // wrong method: the page
        {"HEAD", "/api/wifi/mutate", 200, "text/html; charset=utf-8"},
        {"DELETE", "/api/wifi/mutate", 405, "text/plain"},
        {"POST", "/", 405, "text/plain"},
        {"post", "/api/wifi/mutate", 405, "text/plain"},
        {"get", "/api/wifi/info", 405, "text/plain"},
        {"POST", "/api/wifi/Mutate", 405, "text/plain"},
    };
    for (const auto& c : cas) {
        const auto r = repondre_requete_wifi(requete(c.methode, c.chemin), ctx);
        EXPECT_EQ(r.statut, c.statut) << c.methode << " " << c.chemin;
        EXPECT_EQ(r.type_contenu, c.type) << c.methode << " " << c.chemin;
        if (c.statut == 405) {
            EXPECT_EQ(corps_entier(r), "Method Not Allowed");
        }
        if (c.statut == 204) {
            EXPECT_EQ(corps_entier(r), "");
        }
    }
}

TEST(Aiguillage, RouteSousVerrouToutOuRien) {
    auto ctx = contexte_essai();
    auto r = requete("POST", "/api/wifi/mutate");
    r.corps = R"({"a":[1]})";
    // "lu" is the parsed JSON and "brut" the untouched text, so the route receives both.
    EXPECT_EQ(repondre_requete_wifi(r, ctx).corps, R"({"brut":"{\"a\":[1]}","lu":{"a":[1]},"ok":true})");
    // One mutation leaves revision at 2, so the runtime created by contexte_essai starts at 1.
    EXPECT_EQ(lire_etat(ctx.wifi, [](const EtatHoteWifi& e) { return e.revision; }), 2u);

    // A route that fails inside the lock: 500, the state as it was, the lock free for the next.
    const auto panne = repondre_requete_wifi(requete("POST", "/api/wifi/panne"), ctx);
    // The exception thrown inside the work becomes a 500 with a fixed JSON error.
    EXPECT_EQ(panne.statut, 500);
    EXPECT_EQ(nlohmann::json::parse(panne.corps),
              (nlohmann::json{{"erreur", ERREUR_INTERNE_WIFI}, {"ok", false}}));
    // Still 2 although the failed work added 100, so that change was dropped. This read also
    // returns only because the lock was released.
    EXPECT_EQ(lire_etat(ctx.wifi, [](const EtatHoteWifi& e) { return e.revision; }), 2u);
}

TEST(Aiguillage, SansRouteNiFichierAucunVerrou) {
    // OPTIONS, the front end and 405 are served while a route (here: the test) holds the state.
    const auto ctx = contexte_essai();
    // The test thread holds the state's lock for the whole loop.
    std::lock_guard tenu(ctx.wifi.etat_hote->verrou);
    // Each method has 2 s to be answered on another thread while the lock is held, which shows
    // these replies never take it; PUT on a path with no route gets 405.
    for (const char* methode : {"OPTIONS", "GET", "HEAD", "PUT"}) {
        auto fut = std::async(std::launch::async,
                              [&] { return repondre_requete_wifi(requete(methode, "/equipe"), ctx).statut; });
        ASSERT_EQ(fut.wait_for(2s), std::future_status::ready) << methode;
    }
}

// The body is read once, through the bounded reader, before the route and its lock: what is not
// JSON reads as {}, what nests too deep is refused with the route's 400 and never reaches it.
TEST(Aiguillage, CorpsLuHorsVerrouEtBorne) {
    // profond64 nests 64 levels inside the outer object: the object plus 63 arrays. It is accepted
    // and comes back unchanged. The refused body adds one more array, giving 65 levels. Refusals
    // are checked by a revision that does not change.
    auto ctx = contexte_essai();
    const auto envoyer = [&](std::string corps) {
        auto r = requete("POST", "/api/wifi/mutate");
        r.corps = std::move(corps);
        return repondre_requete_wifi(r, ctx);
    };
    EXPECT_EQ(nlohmann::json::parse(envoyer("pas du json").corps)["lu"], nlohmann::json::object());
    EXPECT_EQ(nlohmann::json::parse(envoyer("").corps)["lu"], nlohmann::json::object());
    const std::string profond64 = std::string(63, '[') + "1" + std::string(63, ']');
    EXPECT_EQ(nlohmann::json::parse(envoyer(R"({"x":)" + profond64 + "}").corps)["lu"]["x"].dump(),
              profond64);
    const auto revision = lire_etat(ctx.wifi, [](const EtatHoteWifi& e) { return e.revision; });
    for (const auto& corps : {std::string(2'000'000, '[') + std::string(2'000'000, ']'),
                              R"({"x":)" + std::string(64, '[') + std::string(64, ']') + "}"}) {
        const auto refus = envoyer(corps);
        EXPECT_EQ(refus.statut, 400);
        EXPECT_EQ(nlohmann::json::parse(refus.corps),
                  (nlohmann::json{{"erreur", CORPS_TROP_IMBRIQUE}, {"ok", false}}));
    }
    EXPECT_EQ(lire_etat(ctx.wifi, [](const EtatHoteWifi& e) { return e.revision; }), revision)
        << "the route never ran";
}

// A peer without a session costs little: the body is read only by a route that uses it, only up to
// what the route takes from anyone, and past that only once the bearer token is valid; the token is
// checked before any byte of the body is parsed.
TEST(Aiguillage, CorpsBorneParRouteEtPorteurAvantLeCorps) {
    auto ctx = contexte_essai();
    auto routes = std::make_shared<TableRoutes>();
    const auto echo = [](const RequeteWifi&, nlohmann::json corps) {
        return TravailEtatWifi([lu = std::move(corps)](EtatHoteWifi&) {
            return reponse_json(200, {{"lu", lu}, {"ok", true}});
        });
    };
    routes->ajouter("POST", "/petit", echo);
    // A route allowed zero anonymous body bytes; the plans and calls below show it is never given
    // its body.
    routes->ajouter("POST", "/sans-corps", echo, {.corps_anonyme = 0});
    // Beyond the anonymous limit this route reads up to TAILLE_MAX_CORPS, and only after the
    // porteur callback accepts the token "bon".
    routes->ajouter("POST", "/porteur", echo,
                    {.corps_porteur = limites_http::TAILLE_MAX_CORPS,
                     .porteur = [](EtatHoteWifi&, std::string_view jeton) -> std::optional<ReponseWifi> {
                         if (jeton == "bon") return std::nullopt;
                         return reponse_erreur(401, "Jeton refusé.");
                     }});
    // Requests sent with envoyer go through these routes instead of contexte_essai's.
    ctx.routes = routes;
    const std::uint64_t petit = limites_http::TAILLE_MAX_CORPS_ANONYME;

    struct Cas {
        const char* methode;
        const char* chemin;
        std::uint64_t longueur;
        SuiteCorps suite;
    };
    const Cas plans[] = {
        {"POST", "/petit", 0, SuiteCorps::aucun},
        {"POST", "/petit", petit, SuiteCorps::lire},
        {"POST", "/petit", petit + 1, SuiteCorps::trop_grand},
        {"POST", "/sans-corps", limites_http::TAILLE_MAX_CORPS, SuiteCorps::aucun},
        {"POST", "/porteur", petit, SuiteCorps::lire},
        {"POST", "/porteur", petit + 1, SuiteCorps::verifier_porteur},
        {"POST", "/porteur", limites_http::TAILLE_MAX_CORPS, SuiteCorps::verifier_porteur},
        // Announced larger than the host ever reads: refused as such, never read cut to 4 MiB.
        {"POST", "/porteur", limites_http::TAILLE_MAX_CORPS + 1, SuiteCorps::trop_grand},
        {"GET", "/petit", 100, SuiteCorps::aucun},      // the front end reads no body
        {"POST", "/ailleurs", 100, SuiteCorps::aucun},  // 405: none either
        {"OPTIONS", "/petit", 100, SuiteCorps::aucun},
    };
    // planifier_corps decides from the head alone. An empty body gives aucun. A body up to petit
    // gives lire. One byte more gives trop_grand on a route without a bearer, or verifier_porteur
    // on one with it. Above TAILLE_MAX_CORPS it gives trop_grand. GET, OPTIONS and paths with no
    // route never read a body.
    for (const auto& c : plans) {
        auto tete = requete(c.methode, c.chemin);
        tete.longueur_annoncee = c.longueur;
        // longueur is capped at TAILLE_MAX_CORPS while longueur_annoncee keeps the raw value. The
        // MAX+1 case still gives trop_grand, so the decision uses the announced length.
        tete.longueur = std::min(c.longueur, limites_http::TAILLE_MAX_CORPS);
        EXPECT_EQ(planifier_corps(routes.get(), tete), c.suite)
            << c.methode << " " << c.chemin << " " << c.longueur;
    }

    const auto envoyer = [&](const char* chemin, std::string corps, std::string jeton = "") {
        auto r = requete("POST", chemin);
        r.corps = std::move(corps);
        r.jeton_porteur = std::move(jeton);
        return repondre_requete_wifi(r, ctx);
    };
    // The JSON frame adds 8 bytes around petit 'x' characters, so the body is 8 bytes over the
    // anonymous limit.
    const std::string gros = R"({"x":")" + std::string(petit, 'x') + R"("})";
    const std::string profond = std::string(2'000'000, '[') + std::string(2'000'000, ']');
    auto r = envoyer("/petit", gros);
    // The refusal reports the route's limit, petit, in taille_max.
    EXPECT_EQ(r.statut, 413);
    EXPECT_EQ(nlohmann::json::parse(r.corps),
              (nlohmann::json{{"erreur", "Requête refusée : le corps dépasse la taille permise (8 Kio)."},
                              {"ok", false},
                              {"taille_max", petit}}));
    // A body that was sent is still not passed on: the route sees {}.
    EXPECT_EQ(nlohmann::json::parse(envoyer("/sans-corps", R"({"a":1})").corps)["lu"],
              nlohmann::json::object())
        << "a route that does not read its body never parses it";
    // Without a valid token even a body that would be refused for its nesting gets the 401: it was
    // never parsed.
    for (const std::string& corps : {std::string(R"({"a":1})"), gros, profond}) {
        // Even the 4-million-bracket body gets 401 and not 400, so the token was checked before
        // any parsing.
        r = envoyer("/porteur", corps, "mauvais");
        EXPECT_EQ(r.statut, 401);
        EXPECT_EQ(nlohmann::json::parse(r.corps)["erreur"], "Jeton refusé.");
    }
    // With the right token the body over the anonymous limit is accepted.
    EXPECT_EQ(envoyer("/porteur", gros, "bon").statut, 200);
    // With the right token the deeply nested body is parsed and refused with 400.
    EXPECT_EQ(envoyer("/porteur", profond, "bon").statut, 400);
    // One byte past TAILLE_MAX_CORPS with a valid token gets 413, which reports the larger limit.
    const auto porteur_trop =
        envoyer("/porteur", std::string(limites_http::TAILLE_MAX_CORPS + 1, ' '), "bon");
    EXPECT_EQ(porteur_trop.statut, 413);
    EXPECT_EQ(nlohmann::json::parse(porteur_trop.corps),
              (nlohmann::json{{"erreur", "Modification trop volumineuse : au plus 4 Mo."},
                              {"ok", false},
                              {"taille_max", limites_http::TAILLE_MAX_CORPS}}));
}

TEST(Aiguillage, RouteEnDoubleRefusee) {
    TableRoutes t;
    const auto vide = [](const RequeteWifi&, nlohmann::json) {
        return TravailEtatWifi([](EtatHoteWifi&) { return ReponseWifi{}; });
    };
    t.ajouter("GET", "/a", vide);
    // A route is keyed by method and path together, so only the exact pair is refused a second
    // time.
    EXPECT_THROW(t.ajouter("GET", "/a", vide), std::invalid_argument);
    EXPECT_NO_THROW(t.ajouter("POST", "/a", vide));
    // Lookup compares the path exactly, with no query stripped, so "/a?x" finds nothing.
    EXPECT_EQ(t.trouver("GET", "/a?x"), nullptr);
}
