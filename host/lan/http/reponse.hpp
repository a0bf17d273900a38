#pragma once
// Replies of the LAN host as values: a handler builds one (under the state lock when it needs the
// state) and the connection loop writes it afterwards, so a peer that does not read never holds the
// lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lan/http/corps_fichier.hpp"
#include "lan/snapshot_partage.hpp"

namespace zorvel {

struct ReponseWifi {
    int statut = 200;
    std::string type_contenu = "text/plain";
    std::string corps;
    /// Bytes shared with other replies, sent after `corps` as part of the same body (a file of the
    /// page, decoded once for every device).
    std::shared_ptr<const std::string> suite;
    /// The same bytes as `suite`, in a memory file the connection sends from without copying them
    /// (see corps_fichier.hpp); set by the worker for large shared bytes, else empty.
    std::shared_ptr<const CorpsFichier> suite_fichier;
    /// The end of a snapshot reply, sent after `corps` from the rows of its generation, which every
    /// reply of that generation shares (see snapshot_partage.hpp).
    FinSnapshotPartagee fin_snapshot;
    /// HEAD: the same head, Content-Length included, and no body.
    bool sans_corps = false;
    /// An "ETag" header: the version of this reply's content, quoted (a device that sends it back in
    /// If-None-Match gets 304 and an empty body while the content stays the same).
    std::string etiquette;
    /// A "Retry-After" header, in seconds (429 replies).
    std::optional<unsigned> reessayer_apres_s;
    /// A front-end file whose name carries a hash of its content: cached for a year without asking
    /// again. Every other reply is "no-store".
    bool immuable = false;
    /// The state-file write this reply acknowledges (0: none): the dispatch waits for it once the
    /// state lock is released, so a success never reaches a device before its change is on disk.
    std::uint64_t ecriture_etat = 0;
    /// Work a route leaves for after the state lock is released (building the shared bytes).
    std::function<void(ReponseWifi&)> finir_hors_verrou;

    std::size_t taille_corps() const {
        return corps.size() +
               (suite           ? suite->size()
                : suite_fichier ? suite_fichier->taille()
                                : 0) +
               (fin_snapshot ? fin_snapshot->taille() : 0);
    }
};

inline constexpr std::string_view TYPE_JSON = "application/json; charset=utf-8";
inline constexpr std::string_view TYPE_HTML = "text/html; charset=utf-8";
inline constexpr std::string_view TYPE_TEXTE = "text/plain";

/// "OK", "No Content", … ; "Internal Server Error" for any status without a phrase of its own.
std::string_view phrase_raison(int statut);

/// The status line and the seven fixed header lines, ended by the blank line.
std::string tete_reponse_http(const ReponseWifi& reponse);

/// The whole body, `corps` then `suite` or the snapshot's end, as one text (tests and small replies).
std::string corps_entier(const ReponseWifi& reponse);

ReponseWifi reponse_http(int statut, std::string_view type_contenu, std::string corps);

/// Compact JSON with sorted keys, invalid UTF-8 replaced, as "application/json; charset=utf-8".
ReponseWifi reponse_json(int statut, const nlohmann::json& valeur);

/// {"erreur": texte, "ok": false} with the given status.
ReponseWifi reponse_erreur(int statut, std::string_view texte);

}  // namespace zorvel
