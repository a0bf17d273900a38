#pragma once
// Merging the owner's data into the host state without losing a collaborator's write the owner
// has not pulled yet.

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lan/etat.hpp"
#include "lan/fichier_etat.hpp"

namespace zorvel {

/// Replays pending-log entries, in order, onto `tables` (upsert by text `id`, delete by text `id`).
/// Entries without a table name, for a table that is not an array, or of another type are skipped.
void rejouer_journal(std::map<std::string, TableHote>& tables, const std::vector<nlohmann::json>& journal);

/// Applies the owner's snapshot under the lock: each key of the right JSON type replaces its field
/// (accounts and invitations only while the host holds none of its own changes to them), sessions
/// of removed or inactive accounts are revoked, the pending log is replayed onto the new tables and
/// `revision` rises by one. The snapshot's rows are moved into the state, not copied. Returns the
/// change the caller must record for the state file when sessions were revoked (noter_changement_wifi),
/// so a restart cannot bring them back. All or nothing: an exception leaves the state as it was.
std::optional<nlohmann::json> appliquer_snapshot(EtatHoteWifi& etat, nlohmann::json snapshot);

/// The start's first locked section: applies the owner's snapshot, then reads the state file back.
/// What was read is written back whole (the journal of the previous run, which a crash may have cut
/// in the middle of a line, is folded into the file and starts empty); else a revocation the
/// snapshot made is recorded. The ticket to wait for once the lock is released, or the read-back's
/// error text (the caller then drops the changed state).
std::expected<TicketEtatWifi, std::string> appliquer_snapshot_et_relire(EtatHoteWifi& etat,
                                                                        nlohmann::json snapshot);

}  // namespace zorvel
