#pragma once
// The owner's commands on the LAN host: status, stop, snapshot push, pull, revocation and join
// decisions. Each holds the state lock for its whole work and works whether the host runs or not.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commandes.hpp"
#include "lan/etat.hpp"

namespace zorvel {

/// `EtatServeurWifi` with the running flag read before the lock.
ResultatCommande etat_serveur_wifi(WifiRuntime& rt);

/// Clears the running flag only; the host threads see it at their next pass and the state stays.
ResultatCommande arreter_serveur_wifi(WifiRuntime& rt);

/// {"ok":true,"revision":n}, or "Snapshot JSON invalide : …" with the state untouched.
ResultatCommande maj_snapshot_wifi(WifiRuntime& rt, const std::string& snapshot_json);

/// `ReponseTirage`: takes the pending log and the host's account and invitation changes.
ResultatCommande tirer_mutations_wifi(WifiRuntime& rt);

/// Revokes every session holding exactly `token`; the state file is written in any case.
ResultatCommande revoquer_session_wifi(WifiRuntime& rt, const std::string& token);

/// Accepts or refuses the join request `demande_id`; returns `EtatServeurWifi`.
ResultatCommande decider_demande_wifi(WifiRuntime& rt, const std::string& demande_id, bool accepter);

/// The owner clears the wait that wrong PINs from other devices put on a collaborator's identifier
/// (compared trimmed and lower-cased); returns `EtatServeurWifi`. The addresses that guessed keep
/// their own waits.
ResultatCommande debloquer_compte_wifi(WifiRuntime& rt, const std::string& identifiant);

/// Registers the seven commands above under their names (starting the host is registered beside the
/// HTTP host).
void enregistrer_commandes_lan(TableCommandes& table);

}  // namespace zorvel
