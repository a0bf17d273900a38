/*
 * Turns a ReponseWifi into the bytes the connection writes, and builds replies from text or JSON.
 * tete_reponse_http gives the status line and headers, with the reason phrase from phrase_raison
 * and a Content-Length from taille_corps. corps_entier joins `corps` with whichever shared part is
 * set into one string. reponse_http, reponse_json and reponse_erreur each build on the one before,
 * so every error reply is a JSON reply with the plain fields set.
 */
#include "lan/http/reponse.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zorvel {

std::string_view phrase_raison(int statut) {
    switch (statut) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 503:
            return "Service Unavailable";
        default:
            return "Internal Server Error";
    }
}

std::string tete_reponse_http(const ReponseWifi& reponse) {
    std::string tete = "HTTP/1.1 " + std::to_string(reponse.statut) + " ";
    tete += phrase_raison(reponse.statut);
    tete += "\r\nContent-Type: " + reponse.type_contenu;
    // Written even when `sans_corps` is set, so a HEAD reply announces the length the GET would
    // have sent.
    tete += "\r\nContent-Length: " + std::to_string(reponse.taille_corps());
    if (!reponse.etiquette.empty()) tete += "\r\nETag: " + reponse.etiquette;
    if (reponse.reessayer_apres_s) tete += "\r\nRetry-After: " + std::to_string(*reponse.reessayer_apres_s);
    // Collaborators' pages may call the host from another origin (a saved page, a second address).
    tete +=
        "\r\nAccess-Control-Allow-Origin: *"
        "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS"
        "\r\nAccess-Control-Allow-Headers: Content-Type, Authorization, If-None-Match"
        "\r\nAccess-Control-Expose-Headers: ETag";
    // Replies carry session data, and the page names the files of the front end this host runs:
    // never cached. A hashed file's content never changes under its name, so a collaborator's
    // browser keeps it, and the page can still load it when the owner's computer stops answering.
    tete += reponse.immuable ? "\r\nCache-Control: public, max-age=31536000, immutable"
                             : "\r\nCache-Control: no-store";
    // One request per connection: the peer learns the socket closes after this reply.
    tete +=
        "\r\nConnection: close"
        "\r\n\r\n";
    return tete;
}

std::string corps_entier(const ReponseWifi& reponse) {
    // `suite` wins over the memory file: both hold the same bytes, so the file is read only when
    // `suite` is empty. The snapshot's end is checked before the file.
    if (reponse.suite) return reponse.corps + *reponse.suite;
    if (reponse.fin_snapshot) return reponse.corps + reponse.fin_snapshot->texte();
    std::string tout = reponse.corps;
    if (const auto& fichier = reponse.suite_fichier) {
        const std::size_t debut = tout.size();
        tout.resize(debut + fichier->taille());
        // pread takes its offset as an argument and moves no shared file position, so several
        // threads may copy from the same descriptor at once. EINTR retries. A zero or negative
        // count ends the loop, leaving the rest as the zero bytes resize put there.
        for (std::size_t lus = 0; lus < fichier->taille();) {
            const ssize_t n = ::pread(fichier->fd(), tout.data() + debut + lus, fichier->taille() - lus,
                                      static_cast<off_t>(lus));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            lus += static_cast<std::size_t>(n);
        }
    }
    return tout;
}

ReponseWifi reponse_http(int statut, std::string_view type_contenu, std::string corps) {
    ReponseWifi reponse;
    reponse.statut = statut;
    reponse.type_contenu = type_contenu;
    reponse.corps = std::move(corps);
    return reponse;
}

// dump(-1, ' ', false, replace): no indentation, non-ASCII kept as UTF-8 rather than escaped, and
// invalid UTF-8 replaced instead of throwing.
ReponseWifi reponse_json(int statut, const nlohmann::json& valeur) {
    return reponse_http(statut, TYPE_JSON,
                        valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

ReponseWifi reponse_erreur(int statut, std::string_view texte) {
    return reponse_json(statut, nlohmann::json{{"erreur", texte}, {"ok", false}});
}

}  // namespace zorvel
