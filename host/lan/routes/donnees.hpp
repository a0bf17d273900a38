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

/// GET /api/wifi/snapshot and POST /api/wifi/mutate.
void enregistrer_routes_donnees(TableRoutes& table);

}  // namespace zorvel
