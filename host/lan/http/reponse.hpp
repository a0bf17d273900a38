#pragma once
// Replies of the LAN host as values: a handler builds one (under the state lock when it needs the
// state) and the connection writes it afterwards, so a peer that does not read never holds the lock.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zorvel {

struct ReponseWifi {
    int statut = 200;
    std::string type_contenu = "text/plain";
    std::string corps;
    /// HEAD: the same head, Content-Length included, and no body.
    bool sans_corps = false;
    /// The state-file write this reply acknowledges (0: none): the dispatch waits for it once the
    /// state lock is released, so a success never reaches a device before its change is on disk.
    std::uint64_t ecriture_etat = 0;
};

/// Where a reply's bytes go.
class PuitsOctets {
public:
    virtual ~PuitsOctets() = default;
    /// Writes all of `octets` or gives up silently (the peer stopped reading or went away).
    virtual void ecrire(std::string_view octets) = 0;
};

inline constexpr std::string_view TYPE_JSON = "application/json; charset=utf-8";
inline constexpr std::string_view TYPE_HTML = "text/html; charset=utf-8";
inline constexpr std::string_view TYPE_TEXTE = "text/plain";

/// "OK", "No Content", … ; "Internal Server Error" for any status without a phrase of its own.
std::string_view phrase_raison(int statut);

/// The status line and the seven fixed header lines, ended by the blank line.
std::string tete_reponse_http(const ReponseWifi& reponse);

/// Writes the head, then the body as a second write (unless `sans_corps`); failures are ignored.
void ecrire_reponse_http(PuitsOctets& puits, const ReponseWifi& reponse);

ReponseWifi reponse_http(int statut, std::string_view type_contenu, std::string corps);

/// Compact JSON with sorted keys, invalid UTF-8 replaced, as "application/json; charset=utf-8".
ReponseWifi reponse_json(int statut, const nlohmann::json& valeur);

/// {"erreur": texte, "ok": false} with the given status.
ReponseWifi reponse_erreur(int statut, std::string_view texte);

}  // namespace zorvel
