#pragma once
// Collaborators' access to the owner's records: the host's working copy, and one change at a time
// with role rules, idempotence by operation id and a version check against concurrent edits.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "lan/etat.hpp"
#include "lan/http/reponse.hpp"
#include "lan/http/requete.hpp"
#include "lan/http/routes.hpp"

namespace zorvel {

/// Operation ids remembered for idempotence; an upsert cuts the list to the newest ones.
inline constexpr std::size_t OP_UUIDS_MAX = 1000;

/// The snapshot reply's body for the account `compte`: compact JSON with sorted keys.
std::string corps_snapshot(const EtatHoteWifi& etat, const nlohmann::json& compte);

ReponseWifi route_snapshot(const RequeteWifi& requete, EtatHoteWifi& etat);
ReponseWifi route_mutation(const RequeteWifi& requete, EtatHoteWifi& etat);

/// GET /api/wifi/snapshot and POST /api/wifi/mutate.
void enregistrer_routes_donnees(TableRoutes& table);

}  // namespace zorvel
