// The update commands with the real curl against a TLS server of the test's own on 127.0.0.1, trusted
// through CURL_CA_BUNDLE with a certificate made for the run. Nothing leaves the loopback interface.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "../../files/tests/outils_test.hpp"
#include "crypto/empreintes.hpp"
#include "files/editeur.hpp"
#include "platform/plateforme.hpp"
#include "updates/commandes_mises_a_jour.hpp"
#include "updates/installeur.hpp"

namespace {

using namespace zorvel::essais;

// One canned answer: the number written into the status line and the body sent with its
// Content-Length.
struct Reponse {
    int statut;
    std::string corps;
};

/// A one-thread HTTPS server: answers each path (query left out) from a fixed table, 404 otherwise,
/// and keeps the request heads it received.
class ServeurTls {
public:
    // Loads the key pair and binds to a system-chosen port on 127.0.0.1. The serving thread starts
    // last, once the socket is listening.
    ServeurTls(const fs::path& certificat, const fs::path& cle, std::map<std::string, Reponse> routes)
        : routes_(std::move(routes)) {
        contexte_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(contexte_, certificat.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(contexte_, cle.c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("certificat de test illisible");
        }
        ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        // sin_port stays 0 from value-initialisation, so bind takes any free port, and getsockname
        // then reads back which one.
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t taille = sizeof adresse;
        if (::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), taille) != 0 ||
            ::listen(ecoute_, 8) != 0 ||
            ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0) {
            throw std::runtime_error("écoute de test impossible");
        }
        port_ = ntohs(adresse.sin_port);
        fil_ = std::thread([this] { servir(); });
    }
    ~ServeurTls() {
        // arret_ is set before the shutdown, so the accept that fails on wake-up sends the loop
        // back to a check that ends it.
        arret_ = true;
        ::shutdown(ecoute_, SHUT_RDWR);  // wakes accept()
        fil_.join();
        ::close(ecoute_);
        SSL_CTX_free(contexte_);
    }
    std::uint16_t port() const { return port_; }
    std::vector<std::string> requetes() {
        std::lock_guard verrou(verrou_);
        return requetes_;
    }

private:
    void servir() {
        while (!arret_) {
            const int client = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // A five-second receive limit stops a client that never finishes its request head from
            // holding the only serving thread.
            timeval delai{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
            SSL* ssl = SSL_new(contexte_);
            SSL_set_fd(ssl, client);
            // One request per connection. A failed handshake, for example curl rejecting the
            // certificate, is closed with no answer and no recorded request.
            if (SSL_accept(ssl) == 1) repondre(ssl);
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ::close(client);
        }
    }
    void repondre(SSL* ssl) {
        std::string tete;
        char tampon[4096];
        // Reads until the blank line that ends the head, or up to 64 KiB. A body is never read,
        // and a connection closed early records nothing.
        while (tete.find("\r\n\r\n") == std::string::npos && tete.size() < 65536) {
            const int n = SSL_read(ssl, tampon, sizeof tampon);
            if (n <= 0) return;
            tete.append(tampon, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard verrou(verrou_);
            requetes_.push_back(tete);
        }
        // From "GET /setup.exe?v=1 HTTP/1.1" the target is the text between the first two spaces.
        // The route key drops everything from "?", giving "/setup.exe".
        const auto debut = tete.find(' ') + 1;
        const std::string cible = tete.substr(debut, tete.find(' ', debut) - debut);
        const auto route = routes_.find(cible.substr(0, cible.find('?')));
        const Reponse reponse = route != routes_.end() ? route->second : Reponse{404, "<h1>Introuvable</h1>"};
        // The reason phrase is a fixed "X" because curl goes by the number; Connection: close
        // matches the one-request loop.
        const std::string texte = "HTTP/1.1 " + std::to_string(reponse.statut) +
                                  " X\r\nContent-Length: " + std::to_string(reponse.corps.size()) +
                                  "\r\nConnection: close\r\n\r\n" + reponse.corps;
        SSL_write(ssl, texte.data(), static_cast<int>(texte.size()));
    }

    std::map<std::string, Reponse> routes_;
    SSL_CTX* contexte_ = nullptr;
    int ecoute_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> arret_{false};
    std::thread fil_;
    std::mutex verrou_;
    std::vector<std::string> requetes_;
};

// Builds a deterministic file so tests can compute its digest: the given start, then bytes from i
// * 13 + 5 truncated to char, up to taille. installeur_servi(1000) falls below the 1024-byte
// minimum, and a "PK" start fails the "MZ" check.
std::string installeur_servi(std::size_t taille, const std::string& debut = "MZ") {
    std::string octets = debut;
    for (std::size_t i = octets.size(); i < taille; ++i) octets.push_back(static_cast<char>(i * 13 + 5));
    return octets;
}

const std::string kManifeste = "/wp-json/zorvel/v2/update/manifest";
const std::string kCorpsManifeste = "{\"version\":\"2.3.0\",\"notes\":\"Corrections\"}\n";

class CurlReel : public ::testing::Test {
protected:
    void SetUp() override {
        const auto certificat = dossier.chemin() / "certificat.pem";
        const auto cle = dossier.chemin() / "cle.pem";
        const auto openssl = zorvel::plateforme::executer(
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", cle.string(), "-out", certificat.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(openssl.has_value() && openssl->code_sortie == 0) << "openssl req a échoué";
        serveur = std::make_unique<ServeurTls>(
            certificat, cle,
            std::map<std::string, Reponse>{{kManifeste, {200, kCorpsManifeste}},
                                           {"/setup.exe", {200, installeur_servi(2048)}},
                                           {"/court.exe", {200, installeur_servi(1000)}},
                                           {"/zip.exe", {200, installeur_servi(2048, "PK")}}});

        // curl takes its trusted certificates from this file instead of the system bundle; one
        // test removes it to see the refusal.
        env.fixer("CURL_CA_BUNDLE", certificat.string());
        env.fixer("HOME", dossier.chemin().string());  // no ~/.curlrc of the machine
        env.fixer("PATH", "/usr/bin:/bin");
        // Clearing the proxy variables makes curl connect straight to the loopback server.
        for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env.fixer(proxy, std::nullopt);
        // The installer's updates folder lands under this folder, which updates() rebuilds for the
        // checks.
        env.fixer("LOCALAPPDATA", (dossier.chemin() / "locales").string());
        // This is a 127. address with a port, so hote_en_boucle_locale counts the maker's host as
        // this machine. The manifest command then skips the route check and goes straight to curl.
        hote = "127.0.0.1:" + std::to_string(serveur->port());
        zorvel::remplacer_hote_editeur(hote);
        // Records each verified path instead of starting it, so tests can check lances.
        zorvel::remplacer_lanceur_installeur(
            [this](const fs::path& chemin) -> std::expected<void, std::string> {
                lances.push_back(chemin);
                return {};
            });
        zorvel::enregistrer_commandes_mises_a_jour(table);
    }
    void TearDown() override {
        // Both global replacements are undone so later tests see the real host and launcher.
        zorvel::remplacer_hote_editeur(std::nullopt);
        zorvel::remplacer_lanceur_installeur(nullptr);
    }

    // The file name is always "setup.exe", so a success ends at updates()/setup.exe whatever path
    // was served.
    zorvel::ResultatCommande telecharger(const std::string& chemin, const std::string& empreinte) {
        return appeler(
            table, "telecharger_et_lancer_maj_exe",
            {{"url", "https://" + hote + chemin}, {"nomFichier", "setup.exe"}, {"sha256Attendu", empreinte}});
    }
    fs::path updates() const { return dossier.chemin() / "locales" / "ZORVEL" / "updates"; }

    Environnement env;
    DossierTemporaire dossier;
    std::unique_ptr<ServeurTls> serveur;
    std::string hote;
    zorvel::TableCommandes table;
    std::vector<fs::path> lances;
};

TEST_F(CurlReel, ManifesteRecuAvecSonStatutEtSesEntetes) {
    auto r =
        appeler(table, "verifier_manifeste_maj_http", {{"url", "https://" + hote + kManifeste + "?v=2.2.0"}});
    ASSERT_TRUE(r.has_value()) << r.error();
    // The served body ends with "\n" and curl's -w appends "\n200". The last line feed splits off
    // "200", and trimming removes the body's own line feed.
    EXPECT_EQ(
        nlohmann::json::parse(**r),
        (nlohmann::json{
            {"body", "{\"version\":\"2.3.0\",\"notes\":\"Corrections\"}"}, {"error", ""}, {"status", 200}}));
    const auto requetes = serveur->requetes();
    ASSERT_EQ(requetes.size(), 1u);
    // The query travels in the request line even though the server routes on the path alone.
    EXPECT_TRUE(requetes[0].starts_with("GET " + kManifeste + "?v=2.2.0 HTTP/1.1\r\n")) << requetes[0];
    EXPECT_NE(requetes[0].find("\r\nUser-Agent: ZORVEL-App/2.1\r\n"), std::string::npos) << requetes[0];
    EXPECT_NE(requetes[0].find("\r\nAccept: application/json\r\n"), std::string::npos) << requetes[0];

    // The server has no such manifest route variant: an HTTP error is a value with its status and page.
    r = appeler(table, "verifier_manifeste_maj_http",
                {{"url", "https://" + hote + "/index.php?rest_route=/zorvel/v2/update/manifest"}});
    // This address is allowed, but the server routes it as "/index.php" and answers 404. Without
    // --fail curl still exits 0, so status and page come back as a value.
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(nlohmann::json::parse(**r),
              (nlohmann::json{{"body", "<h1>Introuvable</h1>"}, {"error", ""}, {"status", 404}}));
}

TEST_F(CurlReel, CertificatNonReconnuEstUneErreurDeCurl) {
    // Without the test certificate curl refuses the handshake with its error 60. The reply carries
    // that standard-error text, with status 0 and an empty body.
    env.fixer("CURL_CA_BUNDLE", std::nullopt);
    const auto r = appeler(table, "verifier_manifeste_maj_http", {{"url", "https://" + hote + kManifeste}});
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto valeur = nlohmann::json::parse(**r);
    EXPECT_EQ(valeur["status"], 0);
    EXPECT_EQ(valeur["body"], "");
    EXPECT_TRUE(valeur["error"].get<std::string>().starts_with("curl: (60)")) << valeur["error"];
}

TEST_F(CurlReel, InstalleurTelechargeVerifieEtLance) {
    const std::string octets = installeur_servi(2048);
    std::string empreinte = zorvel::sha256_hex(octets);
    // An upper-case digest wrapped in spaces, a tab and a line feed must still match once
    // normalised.
    for (char& c : empreinte) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const auto r = telecharger("/setup.exe", "  " + empreinte + "\t\n");
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto valeur = nlohmann::json::parse(**r);
    EXPECT_EQ(valeur["ok"], true);
    EXPECT_EQ(valeur["path"], (updates() / "setup.exe").string());
    // The reply reports the computed digest, in lower case.
    EXPECT_EQ(valeur["sha256"], zorvel::sha256_hex(octets));
    EXPECT_EQ(lire_fichier(updates() / "setup.exe"), octets);
    EXPECT_EQ(lances, std::vector<fs::path>{updates() / "setup.exe"});
    EXPECT_NE(serveur->requetes().at(0).find("\r\nUser-Agent: ZORVEL-App/2.1\r\n"), std::string::npos);
}

TEST_F(CurlReel, InstalleursRefusesNeLaissentAucunFichier) {
    const std::string bon = zorvel::sha256_hex(installeur_servi(2048));
    const struct {
        std::string chemin, empreinte, erreur;
    } cas[] = {
        {"/absent.exe", bon, "Téléchargement interrompu. Appuyez sur Réessayer."},
        {"/setup.exe", std::string(64, '0'),
         "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."},
        {"/court.exe", zorvel::sha256_hex(installeur_servi(1000)),
         "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
        {"/zip.exe", zorvel::sha256_hex(installeur_servi(2048, "PK")),
         "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
    };
    for (const auto& c : cas) {
        const auto r = telecharger(c.chemin, c.empreinte);
        ASSERT_FALSE(r.has_value()) << c.chemin;
        EXPECT_EQ(r.error(), c.erreur) << c.chemin;
        // The folder exists because it is made before curl runs. It must hold neither the download
        // nor a renamed file.
        EXPECT_TRUE(fs::is_empty(updates())) << c.chemin;
    }
    // No refused case may ever reach the launcher.
    EXPECT_TRUE(lances.empty());
}

TEST_F(CurlReel, MotifsDAdresseJamaisDeveloppes) {
    // Without "--globoff" curl would expand "[1-25]" into 25 requests (and "{a,b}" into two).
    auto r = appeler(table, "verifier_manifeste_maj_http",
                     {{"url", "https://" + hote + kManifeste + "?app=[1-25]&p={a,b}"}});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(nlohmann::json::parse(**r)["status"], 200);
    auto requetes = serveur->requetes();
    ASSERT_EQ(requetes.size(), 1u);
    EXPECT_TRUE(requetes[0].starts_with("GET " + kManifeste + "?app=[1-25]&p={a,b} HTTP/1.1\r\n"))
        << requetes[0];

    // The installer path is sent literally too. The server has no such route, so the download
    // fails, and exactly one more request shows no expansion took place.
    r = telecharger("/setup[1-25].exe", zorvel::sha256_hex(installeur_servi(2048)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Téléchargement interrompu. Appuyez sur Réessayer.");
    requetes = serveur->requetes();
    ASSERT_EQ(requetes.size(), 2u);
    EXPECT_TRUE(requetes[1].starts_with("GET /setup[1-25].exe HTTP/1.1\r\n")) << requetes[1];
}

}  // namespace
