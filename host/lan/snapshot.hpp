#pragma once
// Merging the owner's data into the host state without losing a collaborator's write, or a change
// of the host's own, the owner has not pulled yet.

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lan/etat.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/lecture_snapshot.hpp"

namespace zorvel {

/// Replays pending-log entries, in order, onto `tables` and `tombstones` as the mutation route
/// applied them: an upsert replaces the first row of its text `id` (or is appended) and lifts that
/// row's tombstone; a delete removes every row of its `id` and leaves one tombstone for the pair,
/// the one `connues` holds for it (the host's own, with its time), else one made now. An entry
/// whose table `tables` does not hold is skipped: a table the owner stopped sharing is never
/// created again. Entries without a table name, for a table that is not a list, or of another type
/// are skipped.
void rejouer_journal(std::map<std::string, TableHote>& tables, std::vector<nlohmann::json>& tombstones,
                     const std::vector<EntreeAttentePartagee>& journal,
                     const std::vector<nlohmann::json>& connues);

/// The owner's account list with the host's own changes laid over it: for each account the host
/// changed (`modifies`, by id), its credentials and reconnection secret as the host holds them in
/// `hote`; everything else (the list itself, `actif`, `role`…) as the owner sent it.
std::vector<nlohmann::json> fusionner_comptes(std::vector<nlohmann::json> comptes,
                                              const std::vector<nlohmann::json>& hote,
                                              const std::vector<std::string>& modifies);

/// What a push replaced: a large club's rows take milliseconds to free, which the devices' requests
/// would wait for under the lock.
struct CopieRemplacee {
    std::map<std::string, TableHote> tables;
    BaseSnapshot base;
    /// The tables that replaced them, as they stood then, and the generation they were replaced at:
    /// what the old ones held that the new ones do not is noted off the lock (noter_remplacees).
    std::map<std::string, VueTable> nouvelles;
    std::uint64_t generation = 0;
};

/// Notes, for the generations slow replies hold, the rows and lists a push let go: those of the
/// replaced tables the new ones do not hold.
void noter_remplacees(const CopieRemplacee& remplacee);

/// Why the host cannot take the owner's snapshot as it is, or nothing. A snapshot may carry only the
/// tables that changed: `tables_gardees` (table name → the text the owner gave with it, in
/// `jetons_tables`) names those the host keeps as it holds them. That is refused unless the host
/// holds each of them from that very push, with no change the owner confirmed since (its rows could
/// differ from the owner's then): the owner then sends them all.
std::optional<std::string> refus_snapshot(const EtatHoteWifi& etat, const SnapshotLu& snapshot);

/// Applies the owner's snapshot under the lock: each key of the right JSON type replaces its field;
/// accounts are merged with the host's unpulled credential changes (fusionner_comptes) and the
/// sessions of accounts gone or inactive are revoked at once; invitations are replaced only while
/// the host holds none of its own changes to them; the tables are those sent and those kept
/// (`tables_gardees`, checked first by refus_snapshot: one the host cannot keep goes); the pending
/// log (what the owner has not confirmed, handed over or not) is replayed onto the new tables and
/// tombstones; `revision` rises by one. The snapshot's rows are moved into the state, not copied, and
/// kept as the base a failed write rebuilds from. Returns the change the caller must record for the
/// state file when sessions were revoked (noter_changement_wifi), so a restart cannot bring them back.
/// All or nothing: an exception leaves the state as it was. `remplacee`, when given, receives the
/// tables and base the push replaced, for the caller to free once the lock is released.
std::optional<nlohmann::json> appliquer_snapshot(EtatHoteWifi& etat, SnapshotLu snapshot,
                                                 CopieRemplacee* remplacee = nullptr);
std::optional<nlohmann::json> appliquer_snapshot(EtatHoteWifi& etat, nlohmann::json snapshot);

/// The start's first locked section: applies the owner's snapshot, then reads the state file back.
/// What was read is written back whole (the journal of the previous run, which a crash may have cut
/// in the middle of a line, is folded into the file and starts empty); else a revocation the
/// snapshot made is recorded. The ticket to wait for once the lock is released, or the read-back's
/// error text (the caller then drops the changed state).
std::expected<TicketEtatWifi, std::string> appliquer_snapshot_et_relire(EtatHoteWifi& etat,
                                                                        SnapshotLu snapshot);
std::expected<TicketEtatWifi, std::string> appliquer_snapshot_et_relire(EtatHoteWifi& etat,
                                                                        nlohmann::json snapshot);

}  // namespace zorvel
