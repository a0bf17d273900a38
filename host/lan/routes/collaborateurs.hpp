#pragma once
// Every API route a collaborator's device calls, registered in the host's route table.

#include "lan/http/routes.hpp"

namespace zorvel {

/// Sessions and log-in, snapshot and mutations, joining.
void enregistrer_routes_collaborateurs(TableRoutes& table);

}  // namespace zorvel
