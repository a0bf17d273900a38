#pragma once
// Starting the LAN host: the owner's data, the port search, the address, the running flag and the
// host threads. Stopping and the status are the owner's commands beside the host state.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "commandes.hpp"
#include "lan/etat.hpp"
#include "lan/http/routes.hpp"
#include "lan/http/statique.hpp"

namespace zorvel {

struct FichiersEmbarques;

/// Binds and listens on 0.0.0.0: `port` (47820 when 0) and the nine after it, else a port the
/// system chooses. The listener is close-on-exec with SO_REUSEADDR. The error is
/// "Impossible d'ouvrir le port Wi-Fi local : " and the system's text for the last attempt.
std::expected<int, std::string> ouvrir_ecoute_wifi(std::uint16_t port);

/// Applies `snapshot_json` (ignored when it does not parse) and reads the state file back; when the
/// host already runs, returns its status; else binds, learns the address, sets the flag and starts
/// the accept loop. A start that follows a stop first waits for the previous host threads to end.
ResultatCommande demarrer_serveur_wifi(WifiRuntime& wifi, std::uint16_t port,
                                       const std::string& snapshot_json, SourcesStatiques statiques,
                                       std::shared_ptr<const TableRoutes> routes = table_routes_wifi());

/// The embedded front end as the host's static source (and the build folder as the fallback).
SourcesStatiques sources_embarquees(const FichiersEmbarques& fichiers);

/// Registers `demarrer_serveur_wifi` (arguments `port`, `snapshotJson`).
void enregistrer_commandes_serveur(TableCommandes& table);

}  // namespace zorvel
