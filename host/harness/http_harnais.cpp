/*
 * Parses an HTTP/1.1 request head into a Requete, or into a Refus that carries a status and a
 * reason. It also checks Origin and Host values against the loopback names and turns a Reponse
 * into the bytes of the reply. analyser_tete first splits the request line, then reads each
 * CRLF-separated header line into a map under its lower-cased name. Only after every header is
 * read does it refuse Transfer-Encoding and check Content-Length against TAILLE_MAX_CORPS.
 */
#include "harness/http_harnais.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zorvel::harnais {

namespace {

std::string minuscules(std::string_view texte) {
    std::string sortie(texte);
    std::transform(sortie.begin(), sortie.end(), sortie.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return sortie;
}

std::string_view rogner(std::string_view texte) {
    while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t')) texte.remove_prefix(1);
    while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t')) texte.remove_suffix(1);
    return texte;
}

// Accepts one to five decimal digits with a value of at most 65535. The length cap keeps
// from_chars well away from overflow, and a trailing non-digit, as in "80a", leaves fin short of
// the end.
bool port_valide(std::string_view texte) {
    if (texte.empty() || texte.size() > 5) return false;
    unsigned valeur = 0;
    auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    return erreur == std::errc{} && fin == texte.data() + texte.size() && valeur <= 65535;
}

// Codes outside this list are written with the generic phrase "Error".
std::string_view texte_statut(int statut) {
    switch (statut) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        default:
            return "Error";
    }
}

}  // namespace

std::expected<Requete, Refus> analyser_tete(std::string_view tete) {
    // The size check covers the whole head before any parsing, so a well-formed head of 65,537
    // bytes still gets 431.
    if (tete.size() > TAILLE_MAX_TETE) return std::unexpected(Refus{431, "en-tête trop long"});
    Requete requete;
    // Without any CRLF, the whole head is the request line and no headers follow.
    std::size_t fin_ligne = tete.find("\r\n");
    std::string_view ligne = tete.substr(0, fin_ligne);
    std::string_view reste =
        fin_ligne == std::string_view::npos ? std::string_view{} : tete.substr(fin_ligne + 2);

    std::size_t espace1 = ligne.find(' ');
    std::size_t espace2 = espace1 == std::string_view::npos ? espace1 : ligne.find(' ', espace1 + 1);
    // The request line must hold exactly two spaces. "GET /" lacks the second one and "GET /
    // HTTP/1.1 extra" has a third, so both get 400.
    if (espace2 == std::string_view::npos || ligne.find(' ', espace2 + 1) != std::string_view::npos) {
        return std::unexpected(Refus{400, "ligne de requête invalide"});
    }
    requete.methode = std::string(ligne.substr(0, espace1));
    std::string_view cible = ligne.substr(espace1 + 1, espace2 - espace1 - 1);
    // Only the prefix is tested, so any text after "HTTP/1." is accepted as the version.
    if (!ligne.substr(espace2 + 1).starts_with("HTTP/1.")) return std::unexpected(Refus{400, "version HTTP"});
    if (cible.empty() || cible.front() != '/') return std::unexpected(Refus{400, "cible invalide"});
    // The path stops at the first ? or #, so "/invoke?x=1#f" keeps "/invoke".
    requete.chemin = std::string(cible.substr(0, cible.find_first_of("?#")));

    while (!reste.empty()) {
        std::size_t fin = reste.find("\r\n");
        std::string_view entete = reste.substr(0, fin);
        reste = fin == std::string_view::npos ? std::string_view{} : reste.substr(fin + 2);
        std::size_t deux_points = entete.find(':');
        // A colon at position 0 means an empty name, as in ": x".
        if (deux_points == 0 || deux_points == std::string_view::npos) {
            return std::unexpected(Refus{400, "ligne d'en-tête invalide"});
        }
        std::string_view nom = entete.substr(0, deux_points);
        // A space or tab anywhere in the name is refused, including one just before the colon.
        if (nom.find_first_of(" \t") != std::string_view::npos) {
            return std::unexpected(Refus{400, "nom d'en-tête invalide"});
        }
        std::string cle = minuscules(nom);
        std::string valeur(rogner(entete.substr(deux_points + 1)));
        auto [position, nouveau] = requete.entetes.try_emplace(cle, valeur);
        // A second Content-Length or Host is ambiguous framing or routing: refuse rather than pick one.
        if (!nouveau && (cle == "content-length" || cle == "host")) {
            return std::unexpected(Refus{400, "en-tête en double : " + cle});
        }
        // Other repeated headers are joined in arrival order: "Accept: a" then "Accept: b" becomes
        // "a, b".
        if (!nouveau) position->second += ", " + valeur;
    }
    // This check runs after every line is parsed, so a malformed later header line gets 400 before
    // Transfer-Encoding can get 501.
    if (requete.entetes.contains("transfer-encoding")) {
        return std::unexpected(Refus{501, "Transfer-Encoding non pris en charge"});
    }
    if (auto longueur = requete.entetes.find("content-length"); longueur != requete.entetes.end()) {
        const std::string& texte = longueur->second;
        std::size_t valeur = 0;
        // from_chars refuses a sign and reports out of range for values beyond size_t, and both
        // cases end in 400. Empty text is tested separately.
        auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
        if (texte.empty() || erreur != std::errc{} || fin != texte.data() + texte.size()) {
            return std::unexpected(Refus{400, "Content-Length invalide"});
        }
        // The limit is inclusive: 67108864 passes and 67108865 gets 413.
        if (valeur > TAILLE_MAX_CORPS) return std::unexpected(Refus{413, "corps trop long"});
        requete.longueur_corps = valeur;
    }
    return requete;
}

bool origine_locale(std::string_view origine) {
    for (std::string_view prefixe : {"http://127.0.0.1", "http://localhost"}) {
        if (!origine.starts_with(prefixe)) continue;
        std::string_view reste = origine.substr(prefixe.size());
        if (reste.empty()) return true;
        if (reste.front() == ':' && port_valide(reste.substr(1))) return true;
    }
    return false;
}

bool hote_local(std::string_view hote, std::uint16_t port) {
    // The match is exact, so a Host with no port or with another port is refused.
    const std::string suffixe = ":" + std::to_string(port);
    return hote == "127.0.0.1" + suffixe || hote == "localhost" + suffixe;
}

std::string ecrire_reponse(const Reponse& reponse, bool sans_corps) {
    std::string sortie = "HTTP/1.1 " + std::to_string(reponse.statut) + " " +
                         std::string(texte_statut(reponse.statut)) + "\r\n";
    sortie += "Content-Type: " + reponse.type_contenu + "\r\n";
    // Content-Length always gives the body's size, even when sans_corps leaves the body out.
    sortie += "Content-Length: " + std::to_string(reponse.corps.size()) + "\r\n";
    sortie += "Cache-Control: no-store\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n";
    for (const auto& [nom, valeur] : reponse.entetes) sortie += nom + ": " + valeur + "\r\n";
    sortie += "\r\n";
    if (!sans_corps) sortie += reponse.corps;
    return sortie;
}

}  // namespace zorvel::harnais
