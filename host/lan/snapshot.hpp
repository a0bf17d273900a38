#pragma once
// Merging the owner's data into the host state without losing a collaborator's write the owner
// has not pulled yet.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lan/etat.hpp"

namespace zorvel {

/// Replays pending-log entries, in order, onto `tables` (upsert by text `id`, delete by text `id`).
/// Entries without a table name, for a table that is not an array, or of another type are skipped.
void rejouer_journal(std::map<std::string, nlohmann::json>& tables,
                     const std::vector<nlohmann::json>& journal);

/// Applies the owner's snapshot under the lock: each key of the right JSON type replaces its field
/// (accounts and invitations only while the host holds none of its own changes to them), sessions
/// of removed or inactive accounts are revoked, the pending log is replayed onto the new tables and
/// `revision` rises by one. A revocation is written to the state file at once, so a restart cannot
/// bring the session back. All or nothing: an exception leaves the state unchanged.
void appliquer_snapshot(EtatHoteWifi& etat, const nlohmann::json& snapshot);

}  // namespace zorvel
