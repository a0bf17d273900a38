/*
 * Registers the collaborator API through the session, data and joining registrars, all writing
 * into one table.
 */
#include "lan/routes/collaborateurs.hpp"

#include "lan/routes/donnees.hpp"
#include "lan/routes/rejoindre.hpp"
#include "lan/routes/sessions.hpp"

namespace zorvel {

void enregistrer_routes_collaborateurs(TableRoutes& table) {
    enregistrer_routes_sessions(table);
    enregistrer_routes_donnees(table);
    enregistrer_routes_rejoindre(table);
}

}  // namespace zorvel
