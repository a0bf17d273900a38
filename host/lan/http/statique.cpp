#include "lan/http/statique.hpp"

#include <fstream>
#include <iterator>
#include <utility>

#include "lan/http/requete.hpp"
#include "texte/utf8.hpp"

namespace zorvel {

namespace {

constexpr std::string_view ROUTE_REJOINDRE = "/rejoindre-equipe";

bool finit_par(std::string_view texte, std::string_view fin) {
    if (fin.size() > texte.size()) return false;
    for (std::size_t i = 0; i < fin.size(); ++i) {
        char c = texte[texte.size() - fin.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != fin[i]) return false;
    }
    return true;
}

/// The resolver percent-decodes what it is given; the path is already decoded, so each "%" is
/// escaped to reach it unchanged (a double-encoded "%252e" must not become ".").
std::string echapper_pourcent(std::string_view chemin) {
    std::string r;
    r.reserve(chemin.size());
    for (const char c : chemin) {
        if (c == '%')
            r += "%25";
        else
            r += c;
    }
    return r;
}

std::optional<std::string> lire_fichier(const std::filesystem::path& chemin) {
    std::error_code erreur;
    if (!std::filesystem::is_regular_file(chemin, erreur)) return std::nullopt;
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) return std::nullopt;
    std::string octets{std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>()};
    if (flux.bad()) return std::nullopt;
    return octets;
}

/// Leading "/" removed; any ".." refused; the resolver first, then the fallback folder.
std::optional<FichierStatique> trouver_fichier_statique(const SourcesStatiques& sources,
                                                        std::string_view chemin) {
    while (chemin.starts_with('/')) chemin.remove_prefix(1);
    // Path traversal: no ".." anywhere, whatever its place or how it was encoded on the wire.
    if (chemin.find("..") != std::string_view::npos) return std::nullopt;
    // A NUL byte would end the name early for the system and open another file than the one checked.
    if (chemin.find('\0') != std::string_view::npos) return std::nullopt;
    if (sources.resoudre) {
        if (auto fichier = sources.resoudre(echapper_pourcent(chemin))) return fichier;
    }
    if (sources.dossier_secours.empty()) return std::nullopt;
    auto octets = lire_fichier(sources.dossier_secours / std::filesystem::path(chemin));
    if (!octets) return std::nullopt;
    return FichierStatique{std::move(*octets), std::string(type_contenu_secours(chemin))};
}

ReponseWifi servir_page(const SourcesStatiques& sources) {
    auto page = trouver_fichier_statique(sources, "index.html");
    if (!page) return reponse_http(404, TYPE_TEXTE, "index.html introuvable");
    return reponse_http(200, TYPE_HTML, injecter_meta_hote_wifi(utf8_avec_remplacement(*page->octets)));
}

}  // namespace

std::string injecter_meta_hote_wifi(std::string page) {
    static constexpr std::string_view FIN_TETE = "</head>";
    const auto position = page.find(FIN_TETE);
    page.insert(position == std::string::npos ? 0 : position, META_HOTE_WIFI);
    return page;
}

std::string_view type_contenu_secours(std::string_view chemin) {
    if (chemin.size() < 3) return "application/octet-stream";
    if (finit_par(chemin, ".html")) return "text/html; charset=utf-8";
    if (finit_par(chemin, ".js") || finit_par(chemin, ".mjs")) return "application/javascript; charset=utf-8";
    if (finit_par(chemin, ".css")) return "text/css; charset=utf-8";
    if (finit_par(chemin, ".json")) return "application/json; charset=utf-8";
    if (finit_par(chemin, ".svg")) return "image/svg+xml";
    if (finit_par(chemin, ".png")) return "image/png";
    if (finit_par(chemin, ".jpg") || finit_par(chemin, ".jpeg")) return "image/jpeg";
    if (finit_par(chemin, ".ico")) return "image/x-icon";
    if (finit_par(chemin, ".woff2")) return "font/woff2";
    return "application/octet-stream";
}

bool est_fichier_a_empreinte(std::string_view chemin_requete) {
    static constexpr std::string_view DOSSIER = "/assets/";
    static constexpr std::size_t LONGUEUR_EMPREINTE = 8;
    if (!chemin_requete.starts_with(DOSSIER)) return false;
    const std::string_view nom = chemin_requete.substr(DOSSIER.size());
    if (nom.find('/') != std::string_view::npos) return false;
    const auto point = nom.rfind('.');
    // "-", the hash, then an extension: the name before the hash is not empty.
    if (point == std::string_view::npos || point + 1 == nom.size() || point < LONGUEUR_EMPREINTE + 2)
        return false;
    if (nom[point - LONGUEUR_EMPREINTE - 1] != '-') return false;
    for (const char c : nom.substr(point - LONGUEUR_EMPREINTE, LONGUEUR_EMPREINTE)) {
        const bool permis = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '_' || c == '-';
        if (!permis) return false;
    }
    return true;
}

ReponseWifi servir_front_wifi(const SourcesStatiques& sources, std::string_view chemin_requete,
                              bool tete_seule) {
    ReponseWifi reponse;
    // A path that tries to climb out is refused as such, even where it would only give the page.
    const bool remontee = chemin_requete.find("..") != std::string_view::npos;
    const bool page = chemin_requete == "/" || chemin_requete == ROUTE_REJOINDRE ||
                      chemin_requete.starts_with(std::string(ROUTE_REJOINDRE) + "/");
    const auto barre = chemin_requete.rfind('/');
    const std::string_view dernier =
        barre == std::string_view::npos ? chemin_requete : chemin_requete.substr(barre + 1);
    if (remontee) {
        reponse = reponse_http(404, TYPE_TEXTE, "Not Found");
    } else if (page || dernier.find('.') == std::string_view::npos) {
        reponse = servir_page(sources);
    } else if (auto fichier = trouver_fichier_statique(sources, chemin_requete)) {
        // "/index.html", or a name the resolver does not know and answers with the page: it is the
        // page all the same, and without its tag a collaborator's page could not find its host.
        const auto index = trouver_fichier_statique(sources, "index.html");
        if (index && (fichier->octets == index->octets || *fichier->octets == *index->octets))
            reponse = servir_page(sources);
        else {
            reponse = reponse_http(200, fichier->type_contenu, {});
            reponse.suite = std::move(fichier->octets);
            reponse.immuable = est_fichier_a_empreinte(chemin_requete);
        }
    } else {
        reponse = reponse_http(404, TYPE_TEXTE, "Not Found");
    }
    reponse.sans_corps = tete_seule;
    return reponse;
}

}  // namespace zorvel
