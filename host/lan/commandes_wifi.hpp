#pragma once
// The owner's commands on the LAN host: status, stop, snapshot push, pull, revocation and join
// decisions. Each holds the state lock for its whole work and works whether the host runs or not.

#include <cstddef>
#include <cstdint>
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

/// Entries one pull hands over at most, in number and in bytes of JSON (the first one always).
inline constexpr std::size_t TIRAGE_MAX_ENTREES = 1000;
inline constexpr std::uint64_t TIRAGE_MAX_OCTETS = 8u << 20;

/// `ReponseTirage`: the oldest pending-log entries (each with its `numero`), `jusqua` the number of
/// the last one (0 when none), `encore` when more wait after them, the host's account and invitation
/// changes with their generations. Changes nothing: what it hands over stays until confirmed.
ResultatCommande tirer_mutations_wifi(WifiRuntime& rt);

/// The owner has stored the entries numbered up to `jusqua` (never above what a pull handed over),
/// and the account and invitation changes of the generations given: removes them, lowers each flag
/// whose generation is unchanged, records it in the state file. {"ok": true, "reste": n}, n the
/// entries still pending. Confirming again what is gone changes nothing.
ResultatCommande confirmer_mutations_wifi(WifiRuntime& rt, std::uint64_t jusqua, std::uint64_t comptes_gen,
                                          std::uint64_t invitations_gen);

/// Revokes every session holding exactly `token`, and every session of the same account and device
/// when it has a device identifier; the state file is written in any case.
ResultatCommande revoquer_session_wifi(WifiRuntime& rt, const std::string& token);

/// Accepts or refuses the join request `demande_id`; returns `EtatServeurWifi`.
ResultatCommande decider_demande_wifi(WifiRuntime& rt, const std::string& demande_id, bool accepter);

/// The owner clears the wait that wrong PINs from other devices put on a collaborator's identifier
/// (compared trimmed and lower-cased); returns `EtatServeurWifi`. The addresses that guessed keep
/// their own waits.
ResultatCommande debloquer_compte_wifi(WifiRuntime& rt, const std::string& identifiant);

/// Registers the eight commands above under their names (starting the host is registered beside the
/// HTTP host).
void enregistrer_commandes_lan(TableCommandes& table);

}  // namespace zorvel
