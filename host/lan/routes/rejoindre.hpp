#pragma once
// Joining the owner's team with an invitation code: an ordinary code leads to a log-in, an express
// one opens a join request that the owner accepts or refuses on screen while the device polls.

#include <nlohmann/json.hpp>

#include "lan/etat.hpp"
#include "lan/http/reponse.hpp"
#include "lan/http/requete.hpp"
#include "lan/http/routes.hpp"

namespace zorvel {

/// POST /api/wifi/rejoindre and GET /api/wifi/statut-demande.
void enregistrer_routes_rejoindre(TableRoutes& table);

}  // namespace zorvel
