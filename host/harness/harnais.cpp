// zorvel-harness: the real dispatcher and the embedded front end on 127.0.0.1, for browser tests.
// Never installed or shipped.
//
//   zorvel-harness --port N     (0: any free port)
//
// Prints "listening on http://127.0.0.1:N" once it accepts connections. GET serves the embedded
// files; POST /invoke {"name", "args"} answers {"ok":true,"valeur":…} or {"ok":false,"erreur":…}.
// GET /essai/connexions-wifi answers {"ouvertes": n}, the LAN host's connections not yet closed, so
// that a test waits until an attacker's connections are released instead of sleeping.
//
// Two variables point the update commands at a test's own service:
//   ZORVEL_HARNAIS_HOTE_EDITEUR  the maker's host (e.g. "localhost:4443", a loopback TLS server)
//   ZORVEL_HARNAIS_LANCEMENTS    a file: a verified installer is not started, its path and a line
//                                feed are appended to this file instead

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "application.hpp"
#include "files/editeur.hpp"
#include "harness/http_harnais.hpp"
#include "json/lecture_bornee.hpp"
#include "lan/http/connexion.hpp"
#include "platform/descripteur.hpp"
#include "platform/plateforme.hpp"
#include "updates/installeur.hpp"

namespace zorvel::harnais {
namespace {

using nlohmann::json;
using plateforme::Descripteur;
using Horloge = std::chrono::steady_clock;

constexpr auto DELAI_REQUETE = std::chrono::seconds(30);
constexpr int CONNEXIONS_MAX = 64;

struct Harnais {
    EtatApplication application = preparer_application();
    ContexteCommande contexte{application.wifi, application.fichiers};
    // The window runs main-thread commands one at a time on its event loop; so does the harness.
    std::mutex fil_principal;
    PoolTaches pool;
    std::uint16_t port = 0;
    std::atomic<int> connexions = 0;
};

// Reads until `complet` says so, within the deadline; false on timeout, error or end of stream.
bool lire_jusqu_a(int fd, std::string& tampon, Horloge::time_point limite, std::size_t plafond,
                  const auto& complet) {
    char bloc[16384];
    while (!complet(tampon)) {
        if (tampon.size() > plafond) return false;
        auto restant = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
        if (restant <= 0) return false;
        pollfd attente{fd, POLLIN, 0};
        int pret = ::poll(&attente, 1, static_cast<int>(restant));
        if (pret < 0 && errno == EINTR) continue;
        if (pret <= 0) return false;
        ssize_t lus = ::recv(fd, bloc, sizeof bloc, 0);
        if (lus < 0 && errno == EINTR) continue;
        if (lus <= 0) return false;
        tampon.append(bloc, static_cast<std::size_t>(lus));
    }
    return true;
}

void envoyer(int fd, const std::string& octets) {
    std::size_t envoyes = 0;
    while (envoyes < octets.size()) {
        ssize_t n = ::send(fd, octets.data() + envoyes, octets.size() - envoyes, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        envoyes += static_cast<std::size_t>(n);
    }
}

bool chemin_remonte(std::string_view chemin) {
    std::string decode = decoder_pourcent_utf8(chemin);
    std::size_t debut = 0;
    while (debut <= decode.size()) {
        std::size_t fin = decode.find_first_of("/\\", debut);
        if (fin == std::string::npos) fin = decode.size();
        if (std::string_view(decode).substr(debut, fin - debut) == "..") return true;
        debut = fin + 1;
    }
    return false;
}

Reponse reponse_texte(int statut, std::string corps,
                      std::vector<std::pair<std::string, std::string>> entetes = {}) {
    Reponse reponse;
    reponse.statut = statut;
    reponse.corps = std::move(corps);
    reponse.entetes = std::move(entetes);
    return reponse;
}

Reponse repondre_invoke(Harnais& harnais, Requete& requete) {
    Reponse reponse;
    reponse.type_contenu = "application/json";
    auto type = requete.entetes.find("content-type");
    // A plain form post from another page cannot set this type; a script must, and then CORS applies.
    if (type == requete.entetes.end() || !type->second.starts_with("application/json")) {
        reponse.statut = 415;
        reponse.corps = R"({"ok":false,"erreur":"Content-Type application/json attendu"})";
        return reponse;
    }
    // The page's arguments are outside input like any other: one bounded reader for all of it.
    auto lu = lire_json_borne(requete.corps);
    // Read: the text goes before the command runs, which holds a snapshot's megabytes of its own.
    std::string().swap(requete.corps);
    json corps = lu ? std::move(*lu) : json();
    ResultatCommande resultat;
    if (!corps.is_object() || !corps.contains("name") || !corps["name"].is_string()) {
        resultat = std::unexpected("Requête invalide : objet {\"name\", \"args\"} attendu");
    } else {
        auto promesse = std::make_shared<std::promise<ResultatCommande>>();
        auto futur = promesse->get_future();
        // Moved, not copied: a snapshot's text is megabytes.
        json arguments = corps.contains("args") ? std::move(corps["args"]) : json::object();
        Invocation invocation{corps["name"].get<std::string>(), std::move(arguments),
                              [promesse](ResultatCommande r) { promesse->set_value(std::move(r)); }};
        {
            std::lock_guard verrou(harnais.fil_principal);
            aiguiller_commande(harnais.application.table, harnais.contexte, harnais.pool,
                               std::move(invocation));
        }
        resultat = futur.get();
    }
    reponse.corps = resultat_en_json(resultat).dump(-1, ' ', false, json::error_handler_t::replace);
    return reponse;
}

Reponse repondre_fichier(Harnais& harnais, const Requete& requete) {
    Reponse reponse;
    if (chemin_remonte(requete.chemin)) {
        reponse.statut = 404;
        reponse.corps = "introuvable";
        return reponse;
    }
    auto fichier = resoudre_fichier_embarque(harnais.application.fichiers, requete.chemin);
    if (!fichier) {
        reponse.statut = 404;
        reponse.corps = "introuvable";
        return reponse;
    }
    reponse.type_contenu = fichier->type_contenu;
    if (fichier->politique) reponse.entetes.emplace_back("Content-Security-Policy", *fichier->politique);
    reponse.corps.assign(fichier->octets.begin(), fichier->octets.end());
    return reponse;
}

Reponse router(Harnais& harnais, Requete& requete) {
    auto hote = requete.entetes.find("host");
    if (hote == requete.entetes.end() || !hote_local(hote->second, harnais.port)) {
        return reponse_texte(403, "hôte refusé");
    }
    if (auto origine = requete.entetes.find("origin");
        origine != requete.entetes.end() && !origine_locale(origine->second)) {
        return reponse_texte(403, "origine refusée");
    }
    if (requete.methode == "OPTIONS") return reponse_texte(204, "");
    if (requete.chemin == "/invoke") {
        if (requete.methode == "POST") return repondre_invoke(harnais, requete);
        return reponse_texte(405, "", {{"Allow", "POST, OPTIONS"}});
    }
    if (requete.methode == "GET" && requete.chemin == "/essai/connexions-wifi") {
        Reponse reponse = reponse_texte(200, json{{"ouvertes", connexions_ouvertes()}}.dump());
        reponse.type_contenu = "application/json";
        return reponse;
    }
    if (requete.methode == "GET" || requete.methode == "HEAD") return repondre_fichier(harnais, requete);
    return reponse_texte(405, "", {{"Allow", "GET, HEAD, OPTIONS"}});
}

void traiter_connexion(Harnais& harnais, int fd_brut) {
    Descripteur fd(fd_brut);
    const auto limite = Horloge::now() + DELAI_REQUETE;
    std::string tampon;
    auto tete_complete = [](const std::string& t) { return t.find("\r\n\r\n") != std::string::npos; };
    if (!lire_jusqu_a(fd.get(), tampon, limite, TAILLE_MAX_TETE, tete_complete)) return;
    std::size_t fin_tete = tampon.find("\r\n\r\n");
    auto requete = analyser_tete(std::string_view(tampon).substr(0, fin_tete));
    if (!requete) {
        envoyer(fd.get(),
                ecrire_reponse(reponse_texte(requete.error().statut, requete.error().raison), false));
        return;
    }
    // The body is read into the buffer that holds the head (room made once), then the head is cut
    // off: a snapshot's megabytes are neither grown step by step nor copied.
    const std::size_t attendu = requete->longueur_corps;
    const std::size_t debut_corps = fin_tete + 4;
    tampon.reserve(debut_corps + attendu);
    if (!lire_jusqu_a(fd.get(), tampon, limite, debut_corps + attendu,
                      [&](const std::string& t) { return t.size() >= debut_corps + attendu; })) {
        return;
    }
    tampon.resize(debut_corps + attendu);
    tampon.erase(0, debut_corps);
    requete->corps = std::move(tampon);

    Reponse reponse = router(harnais, *requete);
    if (auto origine = requete->entetes.find("origin");
        origine != requete->entetes.end() && origine_locale(origine->second)) {
        reponse.entetes.emplace_back("Access-Control-Allow-Origin", origine->second);
        reponse.entetes.emplace_back("Vary", "Origin");
        reponse.entetes.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        reponse.entetes.emplace_back("Access-Control-Allow-Headers", "Content-Type");
    }
    envoyer(fd.get(), ecrire_reponse(reponse, requete->methode == "HEAD"));
}

/// The test's update service and launch record, from the environment (see the head of this file).
void appliquer_reglages_essai() {
    if (const char* hote = std::getenv("ZORVEL_HARNAIS_HOTE_EDITEUR"); hote && *hote) {
        remplacer_hote_editeur(std::string(hote));
    }
    if (const char* fichier = std::getenv("ZORVEL_HARNAIS_LANCEMENTS"); fichier && *fichier) {
        remplacer_lanceur_installeur([journal = std::string(fichier)](const std::filesystem::path& chemin)
                                         -> std::expected<void, std::string> {
            Descripteur fd(::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
            if (fd.get() < 0) return std::unexpected(plateforme::texte_erreur_os(errno));
            const std::string ligne = chemin.native() + "\n";
            // One write with O_APPEND: two launches never interleave their lines.
            if (::write(fd.get(), ligne.data(), ligne.size()) != static_cast<ssize_t>(ligne.size())) {
                return std::unexpected(plateforme::texte_erreur_os(errno));
            }
            return {};
        });
    }
}

int executer(std::uint16_t port_demande) {
    appliquer_reglages_essai();
    Harnais harnais;
    Descripteur ecoute(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (ecoute.get() < 0) {
        std::cerr << "socket : " << plateforme::texte_erreur_os(errno) << '\n';
        return 1;
    }
    int oui = 1;
    ::setsockopt(ecoute.get(), SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adresse.sin_port = htons(port_demande);
    if (::bind(ecoute.get(), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(ecoute.get(), 64) != 0) {
        std::cerr << "écoute impossible sur 127.0.0.1:" << port_demande << " : "
                  << plateforme::texte_erreur_os(errno) << '\n';
        return 1;
    }
    socklen_t taille = sizeof adresse;
    ::getsockname(ecoute.get(), reinterpret_cast<sockaddr*>(&adresse), &taille);
    harnais.port = ntohs(adresse.sin_port);
    std::cout << "listening on http://127.0.0.1:" << harnais.port << std::endl;

    for (;;) {
        int client = ::accept4(ecoute.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
                if (errno == EMFILE || errno == ENFILE)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            std::cerr << "accept : " << plateforme::texte_erreur_os(errno) << '\n';
            return 1;
        }
        if (harnais.connexions.fetch_add(1) >= CONNEXIONS_MAX) {
            harnais.connexions.fetch_sub(1);
            ::close(client);
            continue;
        }
        try {
            std::thread([&harnais, client] {
                try {
                    traiter_connexion(harnais, client);
                } catch (...) {
                    // A failed connection is closed; the harness keeps serving the others.
                }
                harnais.connexions.fetch_sub(1);
            }).detach();
        } catch (const std::exception&) {
            harnais.connexions.fetch_sub(1);
            ::close(client);
        }
    }
}

}  // namespace
}  // namespace zorvel::harnais

int main(int argc, char** argv) {
    std::uint16_t port = 0;
    if (argc == 3 && std::string_view(argv[1]) == "--port") {
        std::string_view texte = argv[2];
        auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), port);
        if (erreur != std::errc{} || fin != texte.data() + texte.size()) argc = 0;
    } else if (argc != 1) {
        argc = 0;
    }
    if (argc == 0) {
        std::cerr << "usage : zorvel-harness [--port N]\n";
        return 2;
    }
    try {
        return zorvel::harnais::executer(port);
    } catch (const std::exception& erreur) {
        std::cerr << "zorvel-harness : " << erreur.what() << '\n';
        return 1;
    }
}
