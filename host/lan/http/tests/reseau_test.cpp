// The host on real sockets, inside this process's own network namespace
// (platform/tests/support/espace_reseau.cpp).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "client.hpp"
#include "lan/adresse.hpp"
#include "lan/commandes_wifi.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/fils_hote.hpp"
#include "lan/http/connexion.hpp"
#include "lan/http/corps_fichier.hpp"
#include "lan/http/limites.hpp"
#include "lan/http/serveur.hpp"
#include "lan/routes/sessions.hpp"
#include "lan/snapshot_partage.hpp"
#include "lan/tentatives.hpp"
#include "platform/plateforme.hpp"

using namespace zorvel;
using essais::ClientTcp;
using essais::echanger;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view PAGE = "<!doctype html><html><head><title>Z</title></head><body></body></html>";

SourcesStatiques sources_essai() {
    SourcesStatiques s;
    s.dossier_secours.clear();
    s.resoudre = [](std::string_view chemin) -> std::optional<FichierStatique> {
        if (chemin == "index.html") return FichierStatique{std::string(PAGE), "text/html"};
        if (chemin == "assets/app.js") return FichierStatique{"console.log(1)", "text/javascript"};
        return std::nullopt;
    };
    return s;
}

json etat(WifiRuntime& wifi) { return json::parse(etat_serveur_wifi(wifi).value().value()); }

class Hote : public ::testing::Test {
protected:
    void SetUp() override {
        // The state file of these starts goes to a folder of the test's own.
        dossier_ = std::filesystem::temp_directory_path() / ("zorvel-hote-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dossier_);
        ::setenv("LOCALAPPDATA", dossier_.c_str(), 1);
    }
    void TearDown() override {
        arreter();
        std::filesystem::remove_all(dossier_);
    }

    json demarrer(std::uint16_t port = 0, const std::string& snapshot = "pas du json",
                  std::shared_ptr<const TableRoutes> routes = table_routes_wifi()) {
        auto r = demarrer_serveur_wifi(wifi, port, snapshot, sources_essai(), std::move(routes));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
        return r ? json::parse(r->value()) : json{};
    }
    void arreter() {
        (void)arreter_serveur_wifi(wifi);
        ASSERT_TRUE(attendre_fin_fils_hote(wifi.actif.get(), 2s));
    }

    WifiRuntime wifi = creer_wifi_runtime();
    std::filesystem::path dossier_;
};

std::uint16_t port_de(const json& statut) { return statut.at("port").get<std::uint16_t>(); }

// The whole host, in suites named after the threat they defend against.
class PairsLents : public Hote {};           // slow or silent peers holding the host
class ContrebandeRequetes : public Hote {};  // ambiguous framing read two ways

}  // namespace

TEST_F(Hote, DemarreServeLaPageEtSArrete) {
    const auto statut = demarrer();
    EXPECT_EQ(statut["actif"], true);
    EXPECT_EQ(port_de(statut), 47820);
    EXPECT_EQ(statut["url_base"], "http://127.0.0.1:47820");  // no route out of this namespace

    const std::string reponse =
        echanger(47820, "GET /rejoindre-equipe?invite=123456 HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto fin_tete = reponse.find("\r\n\r\n");
    ASSERT_NE(fin_tete, std::string::npos) << reponse;
    const std::string corps = reponse.substr(fin_tete + 4);
    EXPECT_EQ(reponse.substr(0, fin_tete + 4),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/html; charset=utf-8\r\n"
              "Content-Length: " +
                  std::to_string(corps.size()) +
                  "\r\n"
                  "Access-Control-Allow-Origin: *\r\n"
                  "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                  "Access-Control-Allow-Headers: Content-Type, Authorization, If-None-Match\r\n"
                  "Access-Control-Expose-Headers: ETag\r\n"
                  "Cache-Control: no-store\r\n"
                  "Connection: close\r\n\r\n");
    EXPECT_EQ(corps, "<!doctype html><html><head><title>Z</title>" + std::string(META_HOTE_WIFI) +
                         "</head><body></body></html>");

    const std::string head = echanger(47820, "HEAD / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(head.ends_with("Connection: close\r\n\r\n")) << head;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(corps.size())), std::string::npos);
    EXPECT_TRUE(echanger(47820, "OPTIONS /api/wifi/login HTTP/1.1\r\n\r\n")
                    .starts_with("HTTP/1.1 204 No Content\r\n"));
    EXPECT_TRUE(
        echanger(47820, "DELETE /api/wifi/mutate HTTP/1.1\r\n\r\n").ends_with("\r\n\r\nMethod Not Allowed"));

    // Stop: the port is free again (the loop sees the flag at its next pass, tens of milliseconds
    // later) and the status keeps the last address and port. A stop that takes a second is a fault,
    // however loaded the machine.
    (void)arreter_serveur_wifi(wifi);
    const auto debut = std::chrono::steady_clock::now();
    while (ClientTcp(47820).connecte()) {
        ASSERT_LT(std::chrono::steady_clock::now() - debut, 1s) << "port still open a second after the stop";
        std::this_thread::sleep_for(5ms);
    }
    const auto arrete = etat(wifi);
    EXPECT_EQ(arrete["actif"], false);
    EXPECT_EQ(arrete["url_base"], "");
    EXPECT_EQ(arrete["ip"], "127.0.0.1");
    EXPECT_EQ(port_de(arrete), 47820);
}

TEST_F(Hote, RechercheDePort) {
    // 47820 to 47829 taken: the system chooses, and url_base names the port in use. All are taken
    // before any is tried: a connection's own port, drawn by the system, could otherwise be one of
    // those still to take.
    std::vector<int> pris;
    for (std::uint16_t p = 47820; p < 47830; ++p) {
        auto fd = ouvrir_ecoute_wifi(p);
        ASSERT_TRUE(fd);
        pris.push_back(*fd);
    }
    for (std::uint16_t p = 47820; p < 47830; ++p) ASSERT_EQ(ClientTcp(p).connecte(), true) << p;
    const auto statut = demarrer(0);
    const auto port = port_de(statut);
    EXPECT_TRUE(port < 47820 || port > 47829) << port;
    EXPECT_EQ(statut["url_base"], "http://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(echanger(port, "GET / HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200 OK"));
    arreter();

    // With 47825 free, a start at 47823 takes the first free port after it.
    ::close(pris[5]);
    EXPECT_EQ(port_de(demarrer(47823)), 47825);
    arreter();
    for (std::size_t i = 0; i < pris.size(); ++i)
        if (i != 5) ::close(pris[i]);
}

TEST_F(Hote, SecondDemarrageEtRedemarrageImmediat) {
    const auto premier = demarrer(0, "{}");
    const auto second = demarrer(0, "{}");
    EXPECT_EQ(port_de(second), port_de(premier));
    EXPECT_EQ(second["revision"], premier["revision"].get<int>() + 1);  // the new snapshot is applied

    // A start right after a stop waits for the old loop: the same port again, one loop serving.
    (void)arreter_serveur_wifi(wifi);
    const auto relance = demarrer(0);
    EXPECT_EQ(port_de(relance), 47820);
    EXPECT_TRUE(echanger(47820, "GET / HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200 OK"));
}

TEST_F(PairsLents, TeteLenteRepondueTeteSansFinSansReponse) {
    demarrer();
    ClientTcp lent(47820);
    for (const char c : std::string_view("GET /equipe HTTP/1.1\r\nHost: x\r\n\r\n")) {
        ASSERT_TRUE(lent.envoyer(std::string(1, c)));
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(lent.lire_tout().starts_with("HTTP/1.1 200 OK"));

    ClientTcp debordant(47820);
    debordant.envoyer(std::string(70'000, 'a'));
    EXPECT_EQ(debordant.lire_tout(3s), "");
    EXPECT_TRUE(debordant.ferme);

    // A request line of one word: closed without a reply.
    EXPECT_EQ(echanger(47820, "GET\r\n\r\n"), "");
}

TEST_F(PairsLents, PairMuetFermeApresCinqSecondes) {
    demarrer();
    ClientTcp muet(47820);
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(muet.lire_tout(8s), "");
    const auto duree = std::chrono::steady_clock::now() - debut;
    EXPECT_TRUE(muet.ferme);
    EXPECT_GE(duree, 4900ms);
    EXPECT_LT(duree, 20s) << "closed at its deadline (a loaded machine's ceiling), not left open";
}

TEST_F(PairsLents, PairGoutteAGoutteFermeAuDelaiTotal) {
    // One byte a second never completes a head within the 5 s total, whatever the per-read timeout.
    demarrer();
    ClientTcp goutte(47820);
    const auto debut = std::chrono::steady_clock::now();
    std::string envoye = "GET / HTTP/1.1\r\nX: ";
    while (std::chrono::steady_clock::now() - debut < 20s && goutte.envoyer("a")) {
        pollfd p{goutte.fd(), POLLIN, 0};
        if (::poll(&p, 1, 1000) > 0) break;  // the host closed
    }
    EXPECT_EQ(goutte.lire_tout(1s), "");
    EXPECT_TRUE(goutte.ferme) << "closed at its total deadline, though each byte came within a second";
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 4900ms);
}

TEST_F(PairsLents, ClientQuiNeLitPasNeBloquePasLEtat) {
    auto routes = std::make_shared<TableRoutes>();
    routes->ajouter("GET", "/api/wifi/gros", [](const RequeteWifi&, json) {
        return TravailEtatWifi([](EtatHoteWifi& e) {
            return reponse_http(200, TYPE_TEXTE,
                                std::string(32u << 20, static_cast<char>('a' + e.revision % 2)));
        });
    });
    demarrer(0, "pas du json", routes);
    ClientTcp paresseux(47820);
    ASSERT_TRUE(paresseux.envoyer("GET /api/wifi/gros HTTP/1.1\r\n\r\n"));
    // Once the first bytes arrive the reply is being written; the peer then stops reading, with
    // megabytes still to go.
    pollfd p{paresseux.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10'000), 1);
    std::this_thread::sleep_for(50ms);

    // Were the lock held during the write, every call would wait up to the 5 s write timeout; the
    // quickest of a few calls keeps a busy machine's scheduling hiccups out of the measure.
    auto plus_rapide = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        const auto debut = std::chrono::steady_clock::now();
        EXPECT_EQ(etat(wifi)["actif"], true);
        plus_rapide = std::min(plus_rapide, std::chrono::steady_clock::now() - debut);
    }
    EXPECT_LT(plus_rapide, 2s);
    // Nor does it hold a worker: other requests are answered meanwhile.
    EXPECT_TRUE(echanger(47820, "GET / HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200 OK"));

    // The write gives up once no byte has left for 5 s. Loopback buffers keep growing for a while
    // first (about 15 s here), so the bound is generous.
    const auto debut = std::chrono::steady_clock::now();
    while (connexions_ouvertes() > 0) {
        ASSERT_LT(std::chrono::steady_clock::now() - debut, 40s) << "écriture jamais abandonnée";
        std::this_thread::sleep_for(50ms);
    }
}

/// The body of an HTTP reply, read as JSON (null when it is not).
json corps_json(const std::string& reponse) {
    const auto debut = reponse.find("\r\n\r\n");
    return json::parse(debut == std::string::npos ? "" : reponse.substr(debut + 4), nullptr, false);
}

std::string requete_post(std::string_view chemin, const json& corps, const std::string& jeton = "") {
    const std::string texte = corps.dump();
    std::string requete = "POST " + std::string(chemin) + " HTTP/1.1\r\n";
    if (!jeton.empty()) requete += "Authorization: Bearer " + jeton + "\r\n";
    return requete + "Content-Length: " + std::to_string(texte.size()) + "\r\n\r\n" + texte;
}

// Writes that arrive together share the disk's sync, which no worker waits for: each reply still
// leaves only once its change is on disk, and a write the disk refused is answered 503 and forgotten,
// however many writes wait with it.
TEST_F(Hote, EcrituresSimultaneesAcquitteesSeulementSurLeDisque) {
    const json snapshot = {{"identifiant_paquet", "com.zorvel.essai"},
                           {"comptes",
                            {{{"id", "c1"},
                              {"identifiant", "awa"},
                              {"role", "gestionnaire"},
                              {"actif", true},
                              {"pin_hash_hex", "p"}}}},
                           {"tables", {{"membres_farnolt", json::array()}}},
                           {"tombstones", json::array()}};
    demarrer(0, snapshot.dump());
    const auto jeton =
        corps_json(
            echanger(47820, requete_post("/api/wifi/login", {{"identifiant", "awa"}, {"pin_hash_hex", "p"}})))
            .value("token", "");
    ASSERT_FALSE(jeton.empty());

    // Twelve writes from two devices at once; the replies of one round, by op_uuid.
    const auto ecrire_ensemble = [&](const std::string& tour) {
        std::vector<std::pair<std::string, ClientTcp>> clients;
        for (int i = 0; i < 12; ++i) {
            const std::string op = tour + "-" + std::to_string(i);
            const json corps = {{"type", i % 3 == 2 ? "delete" : "upsert"},
                                {"table", "membres_farnolt"},
                                {"op_uuid", op},
                                {"id", "m" + std::to_string(i)},
                                {"record", {{"id", "m" + std::to_string(i)}, {"nom", op}}}};
            clients.emplace_back(op, ClientTcp(47820, i % 2 ? "127.0.0.3" : "127.0.0.4"));
            EXPECT_TRUE(clients.back().second.envoyer(requete_post("/api/wifi/mutate", corps, jeton)));
        }
        std::map<std::string, std::string> reponses;
        for (auto& [op, client] : clients) reponses[op] = client.lire_tout(10s);
        return reponses;
    };

    // A full disk: not one write is acknowledged, each is told why in French, none stays in memory.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limite{};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    rlimit disque_plein = limite;
    disque_plein.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &disque_plein), 0);
    const auto refusees = ecrire_ensemble("plein");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
    for (const auto& [op, reponse] : refusees) {
        EXPECT_TRUE(reponse.starts_with("HTTP/1.1 503 ")) << op << reponse;
        EXPECT_TRUE(corps_json(reponse)
                        .value("erreur", "")
                        .starts_with("Enregistrement impossible sur le poste du patron : "))
            << reponse;
    }
    EXPECT_EQ(json::parse(tirer_mutations_wifi(wifi).value().value())["mutations"], json::array());

    // The disk back: each write is on disk by the time its reply arrives, none of them taken for a
    // repeat of the refused ones.
    const auto acceptees = ecrire_ensemble("plein");
    const auto chemin = chemin_etat_wifi("com.zorvel.essai");
    ASSERT_TRUE(chemin);
    const auto disque = lire_etat_disque_wifi(*chemin);
    ASSERT_TRUE(disque && *disque) << (disque ? "" : disque.error());
    std::set<std::string> sur_le_disque;
    for (const auto& m : (**disque)["mutations"]) sur_le_disque.insert(m.value("op_uuid", ""));
    for (const auto& [op, reponse] : acceptees) {
        EXPECT_TRUE(reponse.starts_with("HTTP/1.1 200 OK")) << op << reponse;
        EXPECT_FALSE(corps_json(reponse).contains("idempotent")) << op;
        EXPECT_TRUE(sur_le_disque.contains(op)) << op;
    }
}

// One address may not take the host from the others: past CONNEXIONS_PAR_ADRESSE connections at once
// it is closed at once, while another address is served as usual.
// Ambiguous framing is how requests are smuggled: 400 with the reason, and the connection closed
// without reading a body whose end cannot be known.
TEST_F(ContrebandeRequetes, CadrageAmbiguRefuseEtConnexionFermee) {
    demarrer();
    const char* tetes[] = {
        "POST /api/wifi/login HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\n{\"a\":1}",
        "POST /api/wifi/mutate HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "POST /api/wifi/rejoindre HTTP/1.1\r\nContent-Length: 11\r\nTransfer-Encoding: "
        "identity\r\n\r\n{\"code\":\"\"}",
    };
    for (const char* requete : tetes) {
        ClientTcp client(47820);
        ASSERT_TRUE(client.envoyer(requete));
        const auto reponse = client.lire_tout(5s);
        EXPECT_TRUE(client.ferme) << requete;
        ASSERT_TRUE(reponse.starts_with("HTTP/1.1 400 Bad Request\r\n")) << reponse;
        EXPECT_EQ(json::parse(reponse.substr(reponse.find("\r\n\r\n") + 4)),
                  (json{{"erreur", TEXTE_CADRAGE_AMBIGU}, {"ok", false}}));
        EXPECT_NE(reponse.find("Connection: close\r\n"), std::string::npos);
    }
    // The same length twice is accepted; the page under "/index.html" carries the host's tag.
    EXPECT_TRUE(
        echanger(47820, "POST /api/wifi/logout HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\n{}")
            .starts_with("HTTP/1.1 200 OK"));
    EXPECT_NE(echanger(47820, "GET /index.html HTTP/1.1\r\n\r\n").find(META_HOTE_WIFI), std::string::npos);
}

/// `taille` bytes (3 MiB unless told) that no two offsets of a reply could confuse, made once per size.
std::shared_ptr<const std::string> octets_partages(std::size_t taille = 3u << 20) {
    static std::mutex verrou;
    static std::map<std::size_t, std::shared_ptr<const std::string>> faits;
    std::lock_guard garde(verrou);
    auto& octets = faits[taille];
    if (!octets) {
        std::string t;
        for (std::uint32_t i = 0; t.size() < taille; ++i) t += std::to_string(i) + ',';
        t.resize(taille);
        octets = std::make_shared<const std::string>(std::move(t));
    }
    return octets;
}

struct Lecture {
    std::string recu;
    bool ferme = false;  ///< the host closed
};

/// Reads what arrives at `debit` bytes a second at most (read again at each turn, so a test may
/// change it), until the host closes or `delai` passes.
Lecture lire_au_rythme(ClientTcp& client, const std::atomic<std::uint64_t>& debit,
                       std::chrono::milliseconds delai) {
    const int fd = client.fd();
    Lecture l;
    const auto debut = std::chrono::steady_clock::now();
    std::size_t permis = 0;  ///< bytes the rate allowed so far
    auto tour = debut;
    std::string tampon(4096, '\0');
    while (std::chrono::steady_clock::now() - debut < delai) {
        const auto maintenant = std::chrono::steady_clock::now();
        permis += static_cast<std::size_t>(std::chrono::duration<double>(maintenant - tour).count() *
                                           static_cast<double>(debit.load()));
        tour = maintenant;
        if (permis <= l.recu.size()) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(fd, tampon.data(), std::min(tampon.size(), permis - l.recu.size()), 0);
        if (n <= 0) {
            l.ferme = true;
            break;
        }
        l.recu.append(tampon.data(), static_cast<std::size_t>(n));
        permis = std::min(permis, l.recu.size() + 64 * 1024);  // no burst after a pause
    }
    return l;
}

/// The body of a whole reply, or "" when it is not one.
std::string corps_de(const std::string& reponse) {
    const auto fin_tete = reponse.find("\r\n\r\n");
    return fin_tete == std::string::npos ? "" : reponse.substr(fin_tete + 4);
}

// The loop on a listener of its own, with short deadlines and one worker.
class Boucle : public ::testing::Test {
protected:
    void lancer(ParametresConnexions parametres) {
        auto ecoute = ouvrir_ecoute_wifi(47850);
        ASSERT_TRUE(ecoute);
        port_ = 47850;
        auto routes = std::make_shared<TableRoutes>();
        routes->ajouter("POST", "/api/wifi/echo", [](const RequeteWifi& r, json) {
            return TravailEtatWifi([reponse = std::to_string(r.corps.size()) + " " + r.adresse_pair](
                                       EtatHoteWifi&) { return reponse_http(200, TYPE_TEXTE, reponse); });
        });
        // A large body only with the token "bon", checked before any of it is read.
        routes->ajouter(
            "POST", "/api/wifi/porteur",
            [](const RequeteWifi& r, json) {
                return TravailEtatWifi([taille = std::to_string(r.corps.size())](EtatHoteWifi&) {
                    return reponse_http(200, TYPE_TEXTE, taille);
                });
            },
            {.corps_porteur = limites_http::TAILLE_MAX_CORPS,
             .porteur = [this](EtatHoteWifi&, std::string_view jeton) -> std::optional<ReponseWifi> {
                 {
                     std::lock_guard garde(retenue_.verrou);
                     ++retenue_.verifications;
                 }
                 retenue_.signal.notify_all();
                 if (jeton == "bon") return std::nullopt;
                 return reponse_erreur(401, "Jeton refusé.");
             }});
        // Holds its worker until the test lets it go.
        routes->ajouter("GET", "/api/wifi/retenu", [this](const RequeteWifi&, json) {
            std::unique_lock garde(retenue_.verrou);
            ++retenue_.tenus;
            retenue_.signal.notify_all();
            retenue_.signal.wait(garde, [&] { return retenue_.liberee; });
            return TravailEtatWifi([](EtatHoteWifi&) { return reponse_http(200, TYPE_TEXTE, "libre"); });
        });
        // Large bytes shared by every reply, as the snapshot's data are.
        routes->ajouter("GET", "/api/wifi/partage", [](const RequeteWifi&, json) {
            return TravailEtatWifi([](EtatHoteWifi&) {
                ReponseWifi r = reponse_http(200, TYPE_TEXTE, "debut:");
                r.suite = octets_partages();
                return r;
            });
        });
        // Larger than what the socket takes at once (a few MiB on loopback), as a large club's copy is.
        routes->ajouter("GET", "/api/wifi/partage-8mio", [](const RequeteWifi&, json) {
            return TravailEtatWifi([](EtatHoteWifi&) {
                ReponseWifi r = reponse_http(200, TYPE_TEXTE, "");
                r.suite = octets_partages(8u << 20);
                return r;
            });
        });
        // Smaller than what a socket takes at once, as the page's own files are.
        routes->ajouter("GET", "/api/wifi/partage-petit", [](const RequeteWifi&, json) {
            return TravailEtatWifi([](EtatHoteWifi&) {
                ReponseWifi r = reponse_http(200, TYPE_TEXTE, "");
                r.suite = octets_partages(TAILLE_PETITE);
                return r;
            });
        });
        // A new generation of the owner's data at each request, each of whose rows replaces one of
        // the generation before, as a push that changes every row makes.
        routes->ajouter("GET", "/api/wifi/copie", [this](const RequeteWifi&, json) {
            return TravailEtatWifi([this](EtatHoteWifi&) {
                std::lock_guard garde(generations_.verrou);
                const char lettre = static_cast<char>('a' + generations_.lignes.size() % 26);
                std::vector<LigneTable> lignes;
                for (std::size_t i = 0; i < TAILLE_COPIE / 1024; ++i)
                    lignes.push_back(std::make_shared<const LigneHote>(json(std::string(1022, lettre))));
                noter_lignes_lachees(generations_.lignes);
                generations_.lignes = lignes;
                DonneesCapturees donnees{
                    nouvelle_generation(),
                    json::object(),
                    {{"t", VueTable{std::make_shared<const std::vector<LigneTable>>(lignes), {}}}},
                    {}};
                ReponseWifi r = reponse_http(200, TYPE_TEXTE, "{");
                r.fin_snapshot = std::make_shared<const FinSnapshot>(std::move(donnees));
                generations_.fin = r.fin_snapshot;
                return r;
            });
        });
        // The current generation again, as the snapshot route answers every device until a change.
        routes->ajouter("GET", "/api/wifi/copie-courante", [this](const RequeteWifi&, json) {
            return TravailEtatWifi([this](EtatHoteWifi&) {
                std::lock_guard garde(generations_.verrou);
                ReponseWifi r = reponse_http(200, TYPE_TEXTE, "{");
                r.fin_snapshot = generations_.fin;
                return r;
            });
        });
        enregistrer_routes_sessions(*routes);
        routes->ajouter("GET", "/api/wifi/lent", [](const RequeteWifi& r, json) {
            std::this_thread::sleep_for(300ms);  // a slow request holds its worker
            return TravailEtatWifi(
                [a = r.adresse_pair](EtatHoteWifi&) { return reponse_http(200, TYPE_TEXTE, a); });
        });
        const int drapeaux = ::fcntl(*ecoute, F_GETFL);
        ::fcntl(*ecoute, F_SETFL, drapeaux | O_NONBLOCK);
        actif_->store(true);
        WifiRuntime wifi = creer_wifi_runtime();
        // Accounts whose names the guessing counts follow.
        for (const char* nom : {"awa", "bakary"})
            wifi.etat_hote->etat.comptes.push_back({{"id", nom},
                                                    {"identifiant", nom},
                                                    {"actif", true},
                                                    {"pin_hash_hex", std::string("pin-") + nom}});
        auto contexte = std::make_shared<const ContexteHttp>(ContexteHttp{wifi, routes, sources_essai()});
        ASSERT_TRUE(lancer_connexions_wifi(*ecoute, contexte, actif_, PresenceFilHote(actif_), parametres));
    }
    /// Waits until `n` requests hold their worker in /api/wifi/retenu.
    bool attendre_retenus(int n) {
        std::unique_lock garde(retenue_.verrou);
        return retenue_.signal.wait_for(garde, 5s, [&] { return retenue_.tenus >= n; });
    }
    /// Waits until `n` bearer checks of /api/wifi/porteur were made.
    bool attendre_verifications(int n) {
        std::unique_lock garde(retenue_.verrou);
        return retenue_.signal.wait_for(garde, 5s, [&] { return retenue_.verifications >= n; });
    }
    void liberer() {
        {
            std::lock_guard garde(retenue_.verrou);
            retenue_.liberee = true;
        }
        retenue_.signal.notify_all();
    }
    void TearDown() override {
        liberer();
        actif_->store(false);
        EXPECT_TRUE(attendre_fin_fils_hote(actif_.get(), 2s));
    }
    static constexpr std::size_t TAILLE_COPIE = 4u << 20;
    static constexpr std::size_t TAILLE_PETITE = 96u << 10;
    std::shared_ptr<std::atomic<bool>> actif_ = std::make_shared<std::atomic<bool>>(false);
    std::uint16_t port_ = 0;
    struct {
        std::mutex verrou;
        std::vector<LigneTable> lignes;  ///< the current generation's
        FinSnapshotPartagee fin;         ///< the current generation's end
    } generations_;
    struct {
        std::mutex verrou;
        std::condition_variable signal;
        int tenus = 0;
        bool liberee = false;
        int verifications = 0;  ///< bearer checks of /api/wifi/porteur done
    } retenue_;
};

class PairsLentsSurLaBoucle : public Boucle {};
class FamineSurLaBoucle : public Boucle {};
class DevinettePinSurLaBoucle : public Boucle {};  // a flood of wrong PINs from many addresses

TEST_F(PairsLentsSurLaBoucle, CorpsEnRetardRepondAvecCeQuiEstArrive) {
    lancer({.delais = {.tete = 2s, .corps_anonyme = 150ms}});
    ClientTcp lent(port_);
    ASSERT_TRUE(lent.envoyer("POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc"));
    const auto debut = std::chrono::steady_clock::now();
    const std::string reponse = lent.lire_tout(3s);
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 100ms);
    EXPECT_TRUE(reponse.ends_with("\r\n\r\n3 127.0.0.1")) << reponse;
}

TEST_F(PairsLentsSurLaBoucle, UnSeulTravailleurNAttendPasLesPairsLents) {
    // Heads and bodies arrive without a worker: one worker serves a fast peer while many slow ones
    // are still sending.
    lancer({.fils_travail = 1});
    std::vector<ClientTcp> lents;
    for (int i = 0; i < 10; ++i) {
        lents.emplace_back(port_, "127.0.0.3");
        ASSERT_TRUE(lents.back().envoyer("POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nab"));
    }
    EXPECT_TRUE(echanger(port_, "POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nxy", "127.0.0.4")
                    .ends_with("\r\n\r\n2 127.0.0.4"));
    for (auto& l : lents) ASSERT_TRUE(l.envoyer("cdefghij"));
    for (auto& l : lents) EXPECT_TRUE(l.lire_tout(3s).ends_with("\r\n\r\n10 127.0.0.3"));
}

// A head refused for its token gets its reply without the body ever being sent; a valid token lets
// the body be read; a body larger than the route takes is refused from the head.
TEST_F(FamineSurLaBoucle, PorteurVerifieAvantDeLireLeCorps) {
    lancer({});
    const std::string mio = std::to_string(1u << 20);
    ClientTcp refuse(port_);
    ASSERT_TRUE(
        refuse.envoyer("POST /api/wifi/porteur HTTP/1.1\r\nAuthorization: Bearer faux\r\n"
                       "Content-Length: " +
                       mio + "\r\n\r\n"));
    const auto reponse = refuse.lire_tout(3s);
    EXPECT_TRUE(reponse.starts_with("HTTP/1.1 401 Unauthorized\r\n")) << reponse;
    EXPECT_TRUE(refuse.ferme);

    ClientTcp accepte(port_);
    ASSERT_TRUE(
        accepte.envoyer("POST /api/wifi/porteur HTTP/1.1\r\nAuthorization: Bearer bon\r\n"
                        "Content-Length: " +
                        mio + "\r\n\r\n"));
    ASSERT_TRUE(accepte.envoyer(std::string(1u << 20, 'x')));
    EXPECT_TRUE(accepte.lire_tout(5s).ends_with("\r\n\r\n" + mio));

    // Over what anyone may send, on a route without a bearer check: 413, whatever the token.
    const auto trop = echanger(port_,
                               "POST /api/wifi/echo HTTP/1.1\r\nAuthorization: Bearer bon\r\n"
                               "Content-Length: 9000\r\n\r\n" +
                                   std::string(9000, '{'));
    EXPECT_TRUE(trop.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) << trop;
}

// Idle connections from many addresses fill the table: a new connection takes the place of the
// oldest one still sending its head, of the address holding the most, so a device that sends its
// request at once is served.
TEST_F(FamineSurLaBoucle, TablePleineEvinceLaPlusAncienneTete) {
    lancer({.par_adresse = 4, .maximum = 6});
    std::vector<ClientTcp> muets;
    for (const char* source :
         {"127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4"}) {
        muets.emplace_back(port_, source);
        ASSERT_TRUE(muets.back().envoyer("GET / HTTP/1.1\r\nX: "));
        std::this_thread::sleep_for(20ms);  // in this order of age
    }
    EXPECT_TRUE(echanger(port_, "POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", "127.0.0.5")
                    .ends_with("\r\n\r\n2 127.0.0.5"));
    EXPECT_EQ(muets[0].lire_tout(1s), "");
    EXPECT_TRUE(muets[0].ferme) << "the oldest of the address holding the most";
    for (std::size_t i = 1; i < muets.size(); ++i) {
        muets[i].lire_tout(50ms);
        EXPECT_FALSE(muets[i].ferme) << i;
    }
}

/// One request from `source` made whole and answered.
bool requete_aboutie(std::uint16_t port, const char* source) {
    return echanger(port, "POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nok", source)
        .starts_with("HTTP/1.1 200");
}

/// `n` requests from `source` dropped half sent (a page reloaded mid-request): true once the host
/// has closed each of them.
bool requetes_lachees(std::uint16_t port, const char* source, int n) {
    for (int i = 0; i < n; ++i) {
        ClientTcp lachee(port, source);
        if (!lachee.envoyer("GET /api/wifi/echo HTTP/1.1\r\n")) return false;
        ::shutdown(lachee.fd(), SHUT_WR);
        lachee.lire_tout(2s);
        if (!lachee.ferme) return false;
    }
    return true;
}

/// Waits until the host holds `n` connections (the test's own, once it has accepted them all).
bool attendre_connexions(std::size_t n) {
    const auto fin = std::chrono::steady_clock::now() + 30s;
    while (connexions_ouvertes() != n) {
        if (std::chrono::steady_clock::now() > fin) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Connections that sent a whole head and trickle their body hold places too: they are evicted like
// heads, from the address holding the most, whatever their phase.
TEST_F(FamineSurLaBoucle, CorpsGoutteAGoutteEvinceQuelleQueSoitSaPhase) {
    // A rate so low that none of them is cut for it: only eviction can make room.
    lancer({.delais = {.corps_anonyme = 10s, .grace = 10s, .debit_min = 1}, .par_adresse = 4, .maximum = 6});
    std::vector<ClientTcp> lents;
    const std::vector<const char*> sources{"127.0.0.3", "127.0.0.3", "127.0.0.3",
                                           "127.0.0.3", "127.0.0.4", "127.0.0.4"};
    for (const char* source : sources) {
        lents.emplace_back(port_, source);
        ASSERT_TRUE(lents.back().envoyer("POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 8000\r\n\r\n{"));
    }
    ASSERT_TRUE(attendre_connexions(6));
    EXPECT_TRUE(echanger(port_, "POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", "127.0.0.5")
                    .ends_with("\r\n\r\n2 127.0.0.5"));
    int fermees_3 = 0;
    for (std::size_t i = 0; i < lents.size(); ++i) {
        EXPECT_EQ(lents[i].lire_tout(i < 4 ? 200ms : 50ms), "") << i;
        if (lents[i].ferme) {
            EXPECT_LT(i, 4u) << "only the address holding the most gives up a place";
            ++fermees_3;
        }
    }
    EXPECT_EQ(fermees_3, 1);
}

// More addresses than places, each reopening its idle connection as soon as the host closes it: a
// device whose head arrives in three pieces within its deadline is still served, every time, even
// though it dropped requests half sent (a page reloaded mid-request, a Wi-Fi hiccup) among those it
// made whole, and peers that never were evicted hold their places idle.
TEST_F(FamineSurLaBoucle, PlusDAdressesQueDePlacesTeteEnTroisMorceauxServie) {
    lancer({.par_adresse = 4, .maximum = 8});
    const char* source = "127.0.5.1";
    for (int faite = 0; faite < 4; ++faite) ASSERT_TRUE(requete_aboutie(port_, source));
    ASSERT_TRUE(requetes_lachees(port_, source, 3));
    std::atomic<bool> fin{false};
    std::atomic<int> ouvertes{0};
    // Declared before the thread: stopped first when the test ends, even on a failed assertion.
    struct Arret {
        std::atomic<bool>& fin;
        ~Arret() { fin = true; }
    };
    std::jthread assaillant([&] {
        std::vector<std::string> adresses;
        for (int i = 1; i <= 24; ++i) adresses.push_back("127.0.4." + std::to_string(i));
        std::vector<std::unique_ptr<ClientTcp>> tenues(adresses.size());
        while (!fin) {
            for (std::size_t i = 0; i < adresses.size(); ++i) {
                auto& t = tenues[i];
                if (t) {
                    pollfd p{t->fd(), POLLIN, 0};
                    if (::poll(&p, 1, 0) <= 0) continue;  // still held
                }
                t = std::make_unique<ClientTcp>(port_, adresses[i].c_str());
                t->envoyer("GET /api/wifi/echo HTTP/1.1\r\nX: ");
                ++ouvertes;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    const Arret arret{fin};
    // A connection is opened again only once the host closed the one before: each address has
    // been pushed out some twenty times, so the table has been full for a while.
    while (ouvertes < 24 * 20) std::this_thread::sleep_for(5ms);
    for (int tour = 0; tour < 10; ++tour) {
        ClientTcp honnete(port_, source);
        ASSERT_TRUE(honnete.envoyer("POST /api/wifi/echo HTTP/1.1\r\n"));
        std::this_thread::sleep_for(30ms);  // the network's own pace between the pieces
        ASSERT_TRUE(honnete.envoyer("Content-Length: 2\r\n"));
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(honnete.envoyer("\r\nab"));
        EXPECT_TRUE(honnete.lire_tout(3s).ends_with("\r\n\r\n2 " + std::string(source))) << tour;
    }
    fin = true;
}

// What an address dropped and what it made whole are counted over the same span and forgotten
// together: a device whose requests made up for its drops, and that then went quiet, does not come
// back ranked before peers holding places idle because its completions aged out first.
TEST_F(FamineSurLaBoucle, AbandonsEtRequetesAbouties_OubliesEnsemble) {
    constexpr auto fenetre = 2s;
    lancer({.par_adresse = 4, .maximum = 4, .fenetre_improductives = fenetre});
    const char* source = "127.0.5.1";
    const auto debut = std::chrono::steady_clock::now();
    ASSERT_TRUE(requete_aboutie(port_, source));
    std::this_thread::sleep_for(fenetre / 2);
    // Within the same window: three requests made whole, three dropped half sent.
    for (int faite = 0; faite < 3; ++faite) ASSERT_TRUE(requete_aboutie(port_, source));
    ASSERT_TRUE(requetes_lachees(port_, source, 3));
    // The device comes back after a pause, two windows after its first request.
    std::this_thread::sleep_until(debut + 2 * fenetre + 50ms);
    ASSERT_TRUE(requete_aboutie(port_, source));
    ASSERT_TRUE(attendre_connexions(0));
    // Four peers never evicted fill the table, idle.
    std::vector<ClientTcp> muets;
    for (int i = 1; i <= 4; ++i) {
        muets.emplace_back(port_, ("127.0.4." + std::to_string(i)).c_str());
        ASSERT_TRUE(muets.back().envoyer("GET /api/wifi/echo HTTP/1.1\r\nX: "));
    }
    ASSERT_TRUE(attendre_connexions(4));
    std::this_thread::sleep_for(20ms);
    ClientTcp honnete(port_, source);
    ASSERT_TRUE(honnete.envoyer("POST /api/wifi/echo HTTP/1.1\r\n"));
    ASSERT_TRUE(attendre_connexions(4)) << "the device took an idle peer's place";
    // A newcomer needs a place while the device's head is on its way: an idle peer gives it up.
    ClientTcp venu(port_, "127.0.4.5");
    ASSERT_TRUE(venu.envoyer("GET /api/wifi/echo HTTP/1.1\r\nX: "));
    int fermes = 0;
    for (auto& m : muets) fermes += m.lire_tout(100ms).empty() && m.ferme;
    EXPECT_EQ(fermes, 2) << "two idle peers gave up their places, one to the device, one to the newcomer";
    ASSERT_TRUE(honnete.envoyer("Content-Length: 2\r\n\r\nab"));
    EXPECT_TRUE(honnete.lire_tout(3s).ends_with("\r\n\r\n2 " + std::string(source)));
}

// One session sends one large body at a time: a second one from another connection is refused from
// its head (429, to be sent again), until the first is through.
TEST_F(FamineSurLaBoucle, UnSeulGrosCorpsParSession) {
    lancer({});
    const std::string mio = std::to_string(1u << 20);
    const std::string tete =
        "POST /api/wifi/porteur HTTP/1.1\r\nAuthorization: Bearer bon\r\nContent-Length: " + mio + "\r\n\r\n";
    ClientTcp premier(port_, "127.0.0.3");
    ASSERT_TRUE(premier.envoyer(tete + "xyz"));
    ASSERT_TRUE(attendre_verifications(1)) << "the first one holds the session's place";
    ClientTcp second(port_, "127.0.0.4");
    ASSERT_TRUE(second.envoyer(tete));
    const auto refus = second.lire_tout(3s);
    EXPECT_TRUE(refus.starts_with("HTTP/1.1 429 Too Many Requests\r\n")) << refus;
    EXPECT_NE(refus.find("\r\nRetry-After: 1\r\n"), std::string::npos) << refus;
    ASSERT_TRUE(premier.envoyer(std::string((1u << 20) - 3, 'x')));
    EXPECT_TRUE(premier.lire_tout(5s).ends_with("\r\n\r\n" + mio));
    EXPECT_TRUE(echanger(port_, tete + std::string(1u << 20, 'x'), "127.0.0.4").ends_with("\r\n\r\n" + mio))
        << "the place is free again once the first is answered";
}

// Large shared bytes leave from their memory file, not copied: every device still gets exactly them,
// after its own start, and a reader that takes them slowly gets them whole.
TEST_F(Boucle, OctetsPartagesEnvoyesDepuisLeurFichier) {
    lancer({});
    const std::string attendu = "debut:" + *octets_partages();
    std::vector<ClientTcp> lecteurs;
    for (int i = 0; i < 4; ++i) {
        lecteurs.emplace_back(port_);
        ASSERT_TRUE(lecteurs.back().envoyer("GET /api/wifi/partage HTTP/1.1\r\n\r\n"));
    }
    for (auto& l : lecteurs) {
        const auto reponse = l.lire_tout(10s);
        const auto fin_tete = reponse.find("\r\n\r\n");
        ASSERT_NE(fin_tete, std::string::npos);
        EXPECT_NE(reponse.find("\r\nContent-Length: " + std::to_string(attendu.size()) + "\r\n"),
                  std::string::npos);
        EXPECT_TRUE(reponse.substr(fin_tete + 4) == attendu) << "bytes differ";
    }
    EXPECT_NE(corps_fichier_de(octets_partages()), nullptr) << "the file exists while the bytes live";
}

// The generation many devices read goes out from its copy, without copying its bytes. A slow reply
// that started from the rows goes on from the copy once it is there, and from the rows again once a
// newer generation's copy took its place: its bytes are those of its own generation, whole.
TEST_F(Boucle, CopieDeLaGenerationLueVenueEtPartieAuMilieuDUneReponse) {
    lancer({});
    const auto lire_entiere = [this](const char* chemin) {
        return corps_de(echanger(port_, std::string("GET ") + chemin + " HTTP/1.1\r\n\r\n", "127.0.0.5"));
    };
    const auto copie_tenue = [](std::uint64_t generation) {
        const auto fin = std::chrono::steady_clock::now() + 30s;
        while (copie_fin_snapshot_tenue().first != generation && std::chrono::steady_clock::now() < fin)
            std::this_thread::sleep_for(5ms);
        return copie_fin_snapshot_tenue().first == generation;
    };
    ClientTcp lent(port_, "127.0.0.3", 16384);
    ASSERT_TRUE(lent.envoyer("GET /api/wifi/copie HTTP/1.1\r\n\r\n"));
    pollfd p{lent.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5'000), 1);
    FinSnapshotPartagee premiere;
    {
        std::lock_guard garde(generations_.verrou);
        premiere = generations_.fin;
    }
    ASSERT_FALSE(premiere->copie()) << "a generation read once is sent from its rows";
    const std::atomic<std::uint64_t> debit{400'000};
    auto lecture = std::async(std::launch::async, [&] { return lire_au_rythme(lent, debit, 60s); });

    // Two whole reads more of the same generation: it is copied, and a reader gets it from the copy.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(lire_entiere("/api/wifi/copie-courante"), "{" + premiere->texte());
    ASSERT_TRUE(copie_tenue(premiere->generation()));
    EXPECT_EQ(lire_entiere("/api/wifi/copie-courante"), "{" + premiere->texte());

    // A newer generation, read twice: its copy takes the first one's place.
    const auto seconde = lire_entiere("/api/wifi/copie");
    EXPECT_EQ(lire_entiere("/api/wifi/copie-courante"), seconde);
    std::uint64_t generation_seconde = 0;
    {
        std::lock_guard garde(generations_.verrou);
        generation_seconde = generations_.fin->generation();
    }
    ASSERT_TRUE(copie_tenue(generation_seconde));
    EXPECT_FALSE(premiere->copie());
    EXPECT_EQ(lecture.wait_for(0s), std::future_status::timeout) << "the slow reply went on all along";

    const auto lu = lecture.get();
    EXPECT_TRUE(lu.ferme);
    EXPECT_TRUE(corps_de(lu.recu) == "{" + premiere->texte()) << "bytes differ";
}

// A reader that hangs up in the middle of the shared bytes ends its own connection, never the process:
// sendfile takes no MSG_NOSIGNAL, and once a reset was taken in the middle of one call the next one
// raised SIGPIPE, which ended the whole application.
TEST_F(Boucle, LecteurQuiRaccrocheAuMilieuDesOctetsPartages) {
    lancer({});
    // Each reader takes a third of the bytes then resets its connection while the host is sending.
    const auto raccrocher = [this] {
        ClientTcp lecteur(port_);
        if (!lecteur.envoyer("GET /api/wifi/partage HTTP/1.1\r\n\r\n")) return;
        char tampon[65536];
        for (std::size_t recus = 0; recus < (1u << 20);) {
            const ssize_t n = ::recv(lecteur.fd(), tampon, sizeof tampon, 0);
            if (n <= 0) return;
            recus += static_cast<std::size_t>(n);
        }
        const linger brutal{1, 0};
        ::setsockopt(lecteur.fd(), SOL_SOCKET, SO_LINGER, &brutal, sizeof brutal);
    };
    for (int tour = 0; tour < 8; ++tour) {
        std::vector<std::thread> lecteurs;
        for (int i = 0; i < 8; ++i) lecteurs.emplace_back(raccrocher);
        for (auto& t : lecteurs) t.join();
    }
    const auto reponse = echanger(port_, "GET /api/wifi/partage HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reponse.ends_with("\r\n\r\ndebut:" + *octets_partages())) << "the host still serves";
}

// A body anyone may send that arrives below the minimum rate is closed without a reply once the grace
// has passed; one that keeps the rate is read whole and answered.
TEST_F(PairsLentsSurLaBoucle, CorpsAnonymeSousLeDebitMinimumFermeSansReponse) {
    // A deadline far past the rate's cut, so that a busy machine cannot mistake one for the other.
    lancer({.delais = {.corps_anonyme = 60s, .grace = 200ms, .debit_min = 1000}});
    const std::string tete = "POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 1000\r\n\r\n";
    ClientTcp goutte(port_);
    ASSERT_TRUE(goutte.envoyer(tete + "{"));
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(goutte.lire_tout(30s), "");
    EXPECT_TRUE(goutte.ferme);
    EXPECT_LT(std::chrono::steady_clock::now() - debut, 30s) << "cut for its rate, not at its deadline";

    ClientTcp regulier(port_);
    // 250 bytes every 50 ms: five times the minimum rate, a margin a busy machine's late wake-ups keep.
    ASSERT_TRUE(regulier.envoyer(tete + std::string(250, 'a')));
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(regulier.envoyer(std::string(250, 'a')));
    }
    EXPECT_TRUE(regulier.lire_tout(30s).ends_with("\r\n\r\n1000 127.0.0.1"));
}

/// Waits until the loop holds at most `n` connections; false when it still holds more after `delai`.
bool attendre_connexions(std::size_t n, std::chrono::milliseconds delai) {
    const auto fin = std::chrono::steady_clock::now() + delai;
    while (connexions_ouvertes() > n)
        if (std::chrono::steady_clock::now() > fin)
            return false;
        else
            std::this_thread::sleep_for(10ms);
    return true;
}

// A phone reads a large reply steadily, too slowly for its socket's full buffer to drain a third
// within the write deadline (the socket takes nothing meanwhile): it gets every byte, since what
// counts is what it acknowledges. A peer that stops reading is still dropped at the deadline.
TEST_F(PairsLentsSurLaBoucle, LecteurLentToutRecuLecteurArreteCoupe) {
    lancer({.delai_ecriture = 300ms});
    const std::string requete = "GET /api/wifi/partage-8mio HTTP/1.1\r\n\r\n";
    const std::atomic<std::uint64_t> lent_debit{1'500'000};
    ClientTcp lent(port_);
    ASSERT_TRUE(lent.envoyer(requete));
    auto lecture = std::async(std::launch::async, [&] { return lire_au_rythme(lent, lent_debit, 30s); });

    ClientTcp arrete(port_);
    ASSERT_TRUE(arrete.envoyer(requete));
    pollfd p{arrete.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5'000), 1) << "the reply started";
    // It reads nothing more: the host lets it go while the slow reader still reads.
    EXPECT_TRUE(attendre_connexions(1, 3s)) << connexions_ouvertes() << " connexions";
    EXPECT_EQ(lecture.wait_for(0s), std::future_status::timeout) << "the slow reader still reads";
    const std::atomic<std::uint64_t> vite{1'000'000'000};
    const auto coupee = lire_au_rythme(arrete, vite, 5s);
    EXPECT_TRUE(coupee.ferme);
    EXPECT_LT(corps_de(coupee.recu).size(), 8u << 20) << "cut before the end";

    const auto lu = lecture.get();
    EXPECT_TRUE(lu.ferme);
    EXPECT_EQ(corps_de(lu.recu).size(), 8u << 20);
    EXPECT_TRUE(corps_de(lu.recu) == *octets_partages(8u << 20)) << "bytes differ";
}

// A peer that acknowledges a trickle, enough to count as reading, holds the connection no longer
// than its reply takes at the minimum rate.
TEST_F(PairsLentsSurLaBoucle, LecteurAuGoutteAGoutteCoupeAuTempsDeSaReponse) {
    lancer({.delai_ecriture = 300ms, .debit_min_ecriture = 2u << 20});  // 8 MiB: 4.3 s at most
    std::atomic<std::uint64_t> debit{400'000};
    ClientTcp goutte(port_);
    const auto debut = std::chrono::steady_clock::now();
    ASSERT_TRUE(goutte.envoyer("GET /api/wifi/partage-8mio HTTP/1.1\r\n\r\n"));
    pollfd p{goutte.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5'000), 1) << "the reply started";
    auto lecture = std::async(std::launch::async, [&] { return lire_au_rythme(goutte, debit, 30s); });
    EXPECT_TRUE(attendre_connexions(0, 15s));
    const auto duree = std::chrono::steady_clock::now() - debut;
    EXPECT_GE(duree, 4s) << "kept while it read";
    // Read whole, the reply would take 21 s at this pace.
    EXPECT_LT(duree, 15s) << "cut at the reply's whole time";
    debit = 1'000'000'000;  // what the host's socket still holds arrives, then the close
    const auto lu = lecture.get();
    EXPECT_TRUE(lu.ferme);
    EXPECT_LT(corps_de(lu.recu).size(), 8u << 20);
}

/// The host's side of the connections to `port`, as the kernel lists them in this namespace: the
/// TCP state (4 FIN_WAIT1, 9 LAST_ACK, 11 CLOSING: the end of the stream not yet acknowledged) and
/// the bytes still to be acknowledged.
struct SocketHote {
    int etat;
    std::size_t a_acquitter;
};
std::vector<SocketHote> sockets_hote(std::uint16_t port) {
    std::vector<SocketHote> sockets;
    std::ifstream table("/proc/net/tcp");
    std::string ligne;
    std::getline(table, ligne);
    while (std::getline(table, ligne)) {
        std::istringstream champs(ligne);
        std::string rang, locale, distante, etat, files;
        champs >> rang >> locale >> distante >> etat >> files;
        const int e = std::stoi(etat, nullptr, 16);
        if (std::stoul(locale.substr(locale.find(':') + 1), nullptr, 16) != port || e == 0x0A) continue;
        sockets.push_back({e, std::stoul(files.substr(0, files.find(':')), nullptr, 16)});
    }
    return sockets;
}

/// Sockets of the host that nobody holds and the kernel would go on sending from.
std::size_t orphelines(std::uint16_t port) {
    std::size_t n = 0;
    for (const auto& s : sockets_hote(port))
        if ((s.etat == 4 || s.etat == 9 || s.etat == 11) && s.a_acquitter > 0) ++n;
    return n;
}

/// Reads everything until the end of the stream or an error; the error is ECONNRESET for a reset.
std::pair<std::string, int> lire_jusqu_a_la_fin(ClientTcp& client, std::chrono::milliseconds delai) {
    std::string recu;
    const auto fin = std::chrono::steady_clock::now() + delai;
    while (std::chrono::steady_clock::now() < fin) {
        pollfd p{client.fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char tampon[65536];
        const ssize_t n = ::recv(client.fd(), tampon, sizeof tampon, 0);
        if (n < 0) return {recu, errno};
        if (n == 0) return {recu, 0};
        recu.append(tampon, static_cast<std::size_t>(n));
    }
    return {recu, ETIMEDOUT};
}

// A whole reply the socket took at once is not left to the kernel: the host keeps the connection
// until the peer has acknowledged it all, and resets it at its deadline when the peer does not, so
// nothing goes on sending after that. A peer that reads gets everything, then the end.
TEST_F(PairsLentsSurLaBoucle, ReponsePriseParLeNoyauGardeeJusquAuxAcquittementsPuisReinitialisee) {
    // The socket takes the 96 KiB whole.
    lancer({.delai_ecriture = 300ms, .debit_min_ecriture = 32u << 10, .tampon_envoi = 200 << 10});
    ClientTcp muet(port_, "127.0.0.3", 4096);
    ASSERT_TRUE(muet.envoyer("GET /api/wifi/partage-petit HTTP/1.1\r\n\r\n"));
    const auto sans_fin = [&] {
        for (const auto& s : sockets_hote(port_))
            if (s.etat == 4 && s.a_acquitter > 0) return true;
        return false;
    };
    const auto debut = std::chrono::steady_clock::now();
    while (!sans_fin() && std::chrono::steady_clock::now() - debut < 5s) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(sans_fin()) << "the whole reply and its end wait in the socket";
    EXPECT_EQ(connexions_ouvertes(), 1u) << "the host still holds the connection";
    EXPECT_TRUE(attendre_connexions(0, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 300ms)
        << "held until it acknowledged nothing for that long";
    EXPECT_EQ(orphelines(port_), 0u) << "nothing left sending on its own";
    const auto [recu, erreur] = lire_jusqu_a_la_fin(muet, 5s);
    EXPECT_EQ(erreur, ECONNRESET) << "reset, not closed gently";
    EXPECT_LT(corps_de(recu).size(), TAILLE_PETITE);

    ClientTcp lecteur(port_, "127.0.0.4");
    ASSERT_TRUE(lecteur.envoyer("GET /api/wifi/partage-petit HTTP/1.1\r\n\r\n"));
    const auto [entier, fin] = lire_jusqu_a_la_fin(lecteur, 10s);
    EXPECT_EQ(fin, 0) << "the end of the stream";
    EXPECT_TRUE(corps_de(entier) == *octets_partages(TAILLE_PETITE)) << "bytes differ";
    EXPECT_TRUE(attendre_connexions(0, 5s));
    EXPECT_EQ(orphelines(port_), 0u);
}

// Replies of superseded generations of the owner's data, whose readers fall behind the pace every
// reply is granted, are cut once what those generations hold passes its bound: the newest
// generation stays, and so does the one a reader is reading at a phone's pace, whose reply comes
// whole; of the others, only as many as the bound needs go.
TEST_F(PairsLentsSurLaBoucle, GenerationsRemplaceesLacheesAuDelaDeLeurBorne) {
    // Each generation lets go rows of about twice their text (each row's object and spare
    // capacity): two superseded generations fit under the bound, not three. A reply whose peer
    // acknowledges nothing for the first delay is reset, whatever its generation: the delay is
    // left at the host's own, so a reader of this test held up that long by a loaded machine is
    // not taken for one cut by the bound.
    lancer({.epinglees_max = 5 * TAILLE_COPIE});
    ClientTcp lecteur(port_, "127.0.0.3", 16384);
    ASSERT_TRUE(lecteur.envoyer("GET /api/wifi/copie HTTP/1.1\r\n\r\n"));
    const std::atomic<std::uint64_t> debit{1'000'000};
    auto lecture = std::async(std::launch::async, [&] { return lire_au_rythme(lecteur, debit, 30s); });
    std::vector<ClientTcp> gouttes;
    for (int i = 0; i < 6; ++i) {
        gouttes.emplace_back(port_, "127.0.0.4", 16384);
        ASSERT_TRUE(gouttes.back().envoyer("GET /api/wifi/copie HTTP/1.1\r\n\r\n"));
        pollfd p{gouttes.back().fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5'000), 1) << "reply " << i << " started";
    }
    // Each takes what came every 100 ms; its small window lets through far less than the pace every
    // reply is granted. A reset is seen here, by the first read after it (the next one reads the
    // end of the stream).
    std::atomic<bool> goutte{true};
    std::vector<int> fins(gouttes.size(), -1);  // -1 open, else 0 (end) or the error
    auto gouttes_lues = std::async(std::launch::async, [&] {
        std::array<char, 2048> morceau{};
        while (goutte) {
            for (std::size_t i = 0; i < gouttes.size(); ++i) {
                if (fins[i] >= 0) continue;
                const ssize_t n = ::recv(gouttes[i].fd(), morceau.data(), morceau.size(), MSG_DONTWAIT);
                if (n == 0) fins[i] = 0;
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) fins[i] = errno;
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    const auto lu = lecture.get();
    EXPECT_TRUE(lu.ferme);
    const std::string corps = corps_de(lu.recu);
    const auto copie = json::parse(corps, nullptr, false);
    ASSERT_TRUE(copie.is_object()) << "the phone's copy came whole: " << corps.size() << " bytes";
    EXPECT_EQ(copie["tables"]["t"].size(), TAILLE_COPIE / 1024);
    const auto debut = std::chrono::steady_clock::now();
    while (octets_epingles() > 5 * TAILLE_COPIE && std::chrono::steady_clock::now() - debut < 30s)
        std::this_thread::sleep_for(10ms);
    EXPECT_LE(octets_epingles(), 5 * TAILLE_COPIE);
    EXPECT_GT(octets_epingles(), TAILLE_COPIE) << "only as many go as the bound needs";
    goutte = false;
    gouttes_lues.get();
    // Superseded trickling generations were cut (reset) until the rest fit, the phone's generation
    // held meanwhile; the others, the newest one among them, are sent to their end once read.
    std::size_t coupees = 0;
    for (std::size_t i = 0; i < gouttes.size(); ++i) {
        const int fin = fins[i] >= 0 ? fins[i] : lire_jusqu_a_la_fin(gouttes[i], 30s).second;
        if (fin == 0) continue;
        ++coupees;
        EXPECT_EQ(fin, ECONNRESET) << "generation " << i;
        EXPECT_LT(i, gouttes.size() - 1) << "the newest generation is never cut for this";
    }
    // Five superseded generations and the phone's: while the phone reads, one of them fits beside
    // it; once it is done, two.
    EXPECT_GE(coupees, 3u);
    EXPECT_LE(coupees, 4u);
}

// One address holds at most CONNEXIONS_PAR_ADRESSE connections: a further one is closed at once,
// another address is still served, and the first is served again once its connections are gone.
// Heads that never end are kept by a deadline far past the test, so a busy machine cannot let them
// expire before the refusal is seen.
TEST_F(FamineSurLaBoucle, PlafondDeConnexionsParAdresse) {
    lancer({.delais = {.tete = 120s}});
    std::vector<ClientTcp> muets;
    for (std::size_t i = 0; i < limites_http::CONNEXIONS_PAR_ADRESSE; ++i) {
        muets.emplace_back(port_, "127.0.0.3");
        ASSERT_TRUE(muets.back().envoyer("POST /api/wifi/echo HTTP/1.1\r\nX: "));  // a head that never ends
    }
    ASSERT_TRUE(attendre_connexions(limites_http::CONNEXIONS_PAR_ADRESSE)) << connexions_ouvertes();
    ClientTcp refuse(port_, "127.0.0.3");
    refuse.envoyer("POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nab");
    EXPECT_EQ(refuse.lire_tout(30s), "");
    EXPECT_TRUE(refuse.ferme) << "closed at once, not left waiting";
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(
            echanger(port_, "POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nxy", "127.0.0.4")
                .ends_with("\r\n\r\n2 127.0.0.4"))
            << i;
    EXPECT_TRUE(attendre_connexions(limites_http::CONNEXIONS_PAR_ADRESSE, 30s));  // the last one closing

    muets.clear();  // the address is served again once its connections are gone
    EXPECT_TRUE(attendre_connexions(0, 30s));
    EXPECT_TRUE(echanger(port_, "POST /api/wifi/echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", "127.0.0.3")
                    .ends_with("\r\n\r\n2 127.0.0.3"));
}

// One address with many slow requests holds at most a quarter of the workers while another waits:
// the other address is served before the first one's queue is through.
TEST_F(FamineSurLaBoucle, TravailleursPartagesEntreAdresses) {
    lancer({.fils_travail = 4});
    std::vector<ClientTcp> gourmand;
    for (int i = 0; i < 9; ++i) {
        gourmand.emplace_back(port_, "127.0.0.3");
        ASSERT_TRUE(gourmand.back().envoyer("GET /api/wifi/lent HTTP/1.1\r\n\r\n"));
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(echanger(port_, "GET /api/wifi/lent HTTP/1.1\r\n\r\n", "127.0.0.4").ends_with("127.0.0.4"));
    int servis = 0;
    for (auto& c : gourmand) {
        pollfd p{c.fd(), POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) ++servis;
    }
    EXPECT_LE(servis, 6) << "three workers at a time for one address, one kept for the other";
    for (auto& c : gourmand) EXPECT_TRUE(c.lire_tout(5s).ends_with("127.0.0.3"));
}

// A guess that the counts refuse whatever it holds (its address waits, or its identifier met the
// ceiling) is answered without a worker, with the route's own 429; any other guess still goes to the
// route and is counted there.
TEST_F(DevinettePinSurLaBoucle, GuessRefuseSansTravailleur) {
    lancer({.fils_travail = 1});
    const auto deviner = [](const std::string& identifiant) {
        const std::string corps = json{{"identifiant", identifiant}, {"pin_hash_hex", "faux"}}.dump();
        return "POST /api/wifi/login HTTP/1.1\r\nContent-Length: " + std::to_string(corps.size()) +
               "\r\n\r\n" + corps;
    };
    // Three failures from each address: none of them may still try the name past its ceiling.
    for (unsigned i = 0; i < ECHECS_IDENTIFIANT_MAX; ++i) {
        const std::string source = "127.0.1." + std::to_string(i % 10 + 1);
        EXPECT_TRUE(echanger(port_, deviner("bakary"), source.c_str()).starts_with("HTTP/1.1 401 ")) << i;
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(echanger(port_, deviner("awa"), "127.0.0.3").starts_with("HTTP/1.1 401 ")) << i;

    ClientTcp tenu(port_, "127.0.0.4");
    ASSERT_TRUE(tenu.envoyer("GET /api/wifi/retenu HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(attendre_retenus(1)) << "the only worker is held";
    ClientTcp autre(port_, "127.0.0.5");  // a first wrong PIN: for the route to count, once it is free
    ASSERT_TRUE(autre.envoyer(deviner("awa")));
    // Past what the loop parses itself: the route gives the same refusal, once it is free.
    ClientTcp long_corps(port_, "127.0.0.3");
    ASSERT_TRUE(long_corps.envoyer(deviner("awa" + std::string(limites_http::CORPS_MAX_REFUS_BOUCLE, ' '))));

    const struct {
        const char* source;
        const char* identifiant;
        unsigned attente;
    } refus[] = {
        {"127.0.0.3", "awa", 30},
        {"127.0.0.3", "autre", 30},        // the address waits, whatever the name
        {"127.0.1.4", "  BAKARY ", 3600},  // the name waits, read as the route reads it
    };
    for (const auto& r : refus) {
        ClientTcp c(port_, r.source);
        ASSERT_TRUE(c.envoyer(deviner(r.identifiant)));
        const auto reponse = c.lire_tout(5s);
        ASSERT_TRUE(reponse.starts_with("HTTP/1.1 429 Too Many Requests\r\n")) << r.identifiant << reponse;
        const auto champ = reponse.find("\r\nRetry-After: ");
        ASSERT_NE(champ, std::string::npos) << reponse;
        const unsigned secondes = std::stoul(reponse.substr(champ + 15));
        EXPECT_LE(secondes, r.attente);
        EXPECT_GE(secondes + 5, r.attente) << "the wait counted from the failures above";
        EXPECT_NE(reponse.find(texte_trop_de_tentatives(secondes)), std::string::npos) << reponse;
    }

    liberer();
    EXPECT_TRUE(tenu.lire_tout(5s).ends_with("\r\n\r\nlibre"));
    const auto par_la_route = long_corps.lire_tout(5s);
    EXPECT_TRUE(par_la_route.starts_with("HTTP/1.1 429 Too Many Requests\r\n")) << par_la_route;
    EXPECT_NE(par_la_route.find("Trop de tentatives. Réessayez dans "), std::string::npos) << par_la_route;
    const auto compte = autre.lire_tout(5s);
    EXPECT_TRUE(compte.starts_with("HTTP/1.1 401 ")) << compte;
    EXPECT_NE(compte.find("Code PIN incorrect"), std::string::npos) << compte;
}

TEST_F(Boucle, ArretFermeLesConnexionsEnAttenteEtLibereLePort) {
    lancer({});
    ClientTcp muet(port_);
    ASSERT_TRUE(muet.envoyer("GET / HTTP/1.1\r\n"));
    std::this_thread::sleep_for(50ms);
    actif_->store(false);
    EXPECT_EQ(muet.lire_tout(2s), "");
    EXPECT_TRUE(muet.ferme);
    EXPECT_TRUE(attendre_fin_fils_hote(actif_.get(), 2s));
    EXPECT_FALSE(ClientTcp(port_).connecte());
}

TEST(AdresseLan, PremiereAdresseUtilisable) {
    // Addresses and routes on this namespace's loopback; detection sends nothing.
    EXPECT_EQ(detecter_ipv4_lan(), "127.0.0.1");  // no route at all
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"ip", "addr", "add", "10.9.8.7/32", "dev", "lo"},
             {"ip", "addr", "add", "169.254.3.3/32", "dev", "lo"},
             {"ip", "route", "add", "192.168.0.0/16", "dev", "lo", "src", "10.9.8.7"},
             {"ip", "route", "add", "10.0.0.0/8", "dev", "lo", "src", "169.254.3.3"},
         }) {
        const auto sortie = plateforme::executer(argv);
        ASSERT_TRUE(sortie && sortie->code_sortie == 0)
            << argv[1] << " " << (sortie ? sortie->erreurs : sortie.error());
    }
    const std::string_view link_local_puis_lan[] = {"10.0.0.1", "172.16.0.1", "192.168.1.1"};
    EXPECT_EQ(detecter_ipv4_lan(link_local_puis_lan), "10.9.8.7");
    const std::string_view seulement_link_local[] = {"10.0.0.1", "pas une adresse"};
    EXPECT_EQ(detecter_ipv4_lan(seulement_link_local), "127.0.0.1");
    EXPECT_EQ(detecter_ipv4_lan(), "10.9.8.7");  // 192.168.1.1 comes first in the usual list
}
