#include "updates/manifeste.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "files/editeur.hpp"
#include "texte/utf8.hpp"

namespace zorvel {

bool url_manifeste_autorisee(std::string_view url) {
    const std::string hote = hote_editeur();
    const std::string prefixes[] = {
        "https://www." + hote + "/wp-json/zorvel/v2/update/manifest",
        "https://www." + hote + "/index.php?rest_route=/zorvel/v2/update/manifest",
        "https://" + hote + "/wp-json/zorvel/v2/update/manifest",
        "https://" + hote + "/index.php?rest_route=/zorvel/v2/update/manifest",
    };
    return std::ranges::any_of(prefixes, [&](const std::string& p) { return url.starts_with(p); });
}

namespace {

/// Exactly the arguments curl is started with.
std::vector<std::string> arguments_curl_manifeste(const std::string& url) {
    // No "--fail": an HTTP error status comes back as a status with its page, for the front end to judge.
    // "--globoff": "[1-25]" or "{a,b}" in an address is text, never a pattern that fans out into many
    // requests. The 12 seconds cover the whole request, name lookup and handshake included.
    return {"curl",
            "--globoff",
            "--silent",
            "--show-error",
            "--location",
            "--max-time",
            "12",
            "--user-agent",
            "ZORVEL-App/2.1",
            "-H",
            "Accept: application/json",
            "-w",
            "\n%{http_code}",
            url};
}

/// "+"? digits, at most 65535; anything else is nothing.
std::optional<std::uint16_t> lire_statut_http(std::string_view texte) {
    if (texte.starts_with('+')) texte.remove_prefix(1);
    if (texte.empty()) return std::nullopt;
    std::uint32_t valeur = 0;
    for (const char c : texte) {
        if (c < '0' || c > '9') return std::nullopt;
        valeur = valeur * 10 + static_cast<std::uint32_t>(c - '0');
        if (valeur > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(valeur);
}

/// The maker's host names this machine itself ("localhost", a "*.localhost" name, a loopback address),
/// with or without a port: it is reached without any route out.
bool hote_en_boucle_locale(std::string_view hote) {
    std::string_view nom = hote;
    if (nom.starts_with('[')) {
        const auto fin = nom.find(']');
        return fin != std::string_view::npos && nom.substr(1, fin - 1) == "::1";
    }
    if (const auto deux_points = nom.rfind(':'); deux_points != std::string_view::npos)
        nom = nom.substr(0, deux_points);
    return nom == "localhost" || nom.ends_with(".localhost") || nom.starts_with("127.");
}

}  // namespace

std::string reponse_manifeste(const std::expected<plateforme::SortieProgramme, std::string>& execution) {
    std::string body, error;
    std::uint16_t status = 0;
    if (!execution) {
        error = "curl.exe: " + execution.error();
    } else if (execution->code_sortie != 0) {
        error = rogner_espaces_unicode(utf8_avec_remplacement(execution->erreurs));
    } else {
        const std::string sortie = utf8_avec_remplacement(execution->sortie);
        // Only the last line feed separates the status that "-w" appended; the body may hold others.
        const auto saut = sortie.rfind('\n');
        if (saut == std::string::npos) {
            body = rogner_espaces_unicode(sortie);
        } else {
            body = rogner_espaces_unicode(std::string_view(sortie).substr(0, saut));
            status = lire_statut_http(rogner_espaces_unicode(std::string_view(sortie).substr(saut + 1)))
                         .value_or(0);
        }
    }
    const nlohmann::json reponse = {{"body", body}, {"error", error}, {"status", status}};
    return reponse.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<std::optional<std::string>, std::string> verifier_manifeste_maj_http(const std::string& url) {
    if (!url_manifeste_autorisee(url)) {
        return std::unexpected(std::string("Destination manifeste non autorisée (UNI-33)."));
    }
    // A machine with no route out at all (a Wi-Fi without gateway, a cable to a lone switch) cannot reach
    // the maker's service: said at once, as the failed request curl would report after its timeouts.
    if (!hote_en_boucle_locale(hote_editeur()) && !plateforme::route_vers_l_exterieur()) {
        const nlohmann::json reponse = {
            {"body", ""}, {"error", std::string(kErreurSansRoute)}, {"status", 0}};
        return reponse.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return reponse_manifeste(plateforme::executer(arguments_curl_manifeste(url)));
}

}  // namespace zorvel
