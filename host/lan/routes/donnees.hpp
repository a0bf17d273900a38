#pragma once
// Collaborators' access to the owner's records: the host's working copy, and one change at a time
// with role rules, idempotence by operation id and a version check against concurrent edits.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json/lecture_bornee.hpp"
#include "lan/etat.hpp"
#include "lan/http/reponse.hpp"
#include "lan/http/requete.hpp"
#include "lan/http/routes.hpp"

namespace zorvel {

/// Levels a record may nest: the owner's snapshot carries it three levels down ({"tables":{t:[row]}}),
/// as do the pull and the state file, and each of them must stay within the bounded reader's limit.
inline constexpr std::size_t PROFONDEUR_ENREGISTREMENT_MAX = PROFONDEUR_JSON_MAX - 3;

/// Under the lock: what the snapshot bytes are built from once it is released.
DonneesCapturees capturer_donnees(const EtatHoteWifi& etat);

/// The start of a snapshot reply for the account `compte`: {"compte":…,"ok":true,"revision":n, — the
/// shared end (ecrire_fin_snapshot) follows.
std::string debut_snapshot(const EtatHoteWifi& etat, const nlohmann::json& compte);

/// The quoted tag of a snapshot reply: it changes with the device's start (`debut`), the data's
/// generation and the host process, so that equal tags mean equal bytes.
std::string etiquette_snapshot(std::uint64_t generation, std::string_view debut);

TravailEtatWifi route_snapshot(const RequeteWifi& requete, nlohmann::json corps);
TravailEtatWifi route_mutation(const RequeteWifi& requete, nlohmann::json corps);

/// GET /api/wifi/snapshot and POST /api/wifi/mutate.
void enregistrer_routes_donnees(TableRoutes& table);

}  // namespace zorvel
