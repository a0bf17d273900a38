#pragma once
// The host's state file, wifi_state.json, and its journal beside it, wifi_state.journal: what must
// survive a restart of the application so that devices stay logged in, their writes stay idempotent
// and no acknowledged write is lost. The host works without them.
//
// A change costs one line appended to the journal, however large the state: the file is rewritten
// whole only when the journal has grown as large as the file, folding the journal into it. Each
// line carries the number of its change (`seq`) and the file the number of the last change it holds,
// so a line already folded in is never applied twice, even when a crash falls between the rewrite
// of the file and the emptying of the journal.
//
// Four files implement it: fichier_etat_disque (folder, whole writes, appends, bounded reads),
// fichier_etat_contenu (the state as JSON, journal lines replayed onto it), fichier_etat_ecrivain
// (the group-commit writer) and fichier_etat_relecture (the read-back and the rebuild after a
// failed write).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lan/etat.hpp"

namespace zorvel {

/// <local data folder>/ZORVEL/<sanitised package id>/wifi_state.json; nothing when the local data
/// folder is unknown (then nothing is kept across restarts).
std::optional<std::filesystem::path> chemin_etat_wifi(std::string_view identifiant_paquet);

/// The journal beside the state file.
std::filesystem::path chemin_journal_wifi(const std::filesystem::path& fichier_etat);

// Writing is split in two so that no fsync is ever waited for under the state lock:
// - under the lock, a change is described and takes its place in the order of writes (the order of
//   the changes themselves, since the lock serialises them);
// - after the lock is released, `attendre_etat_wifi` returns once that change is on disk. Callers
//   waiting at the same time share one write and one fsync (group commit), and writes land in ticket
//   order, so the disk never goes back to an older state.
// A reply that acknowledges a change is sent only after its wait: a crash cannot lose a write a
// device was told succeeded.

/// A place in the order of state writes; 0 means nothing to wait for.
using TicketEtatWifi = std::uint64_t;

/// Under the state lock: records one change already made to `etat`, as a journal line
/// {"seq": n, …`changement`}. The kinds of change, as the read-back replays them:
/// - {"mutation": pending-log entry, "revision": r, "tombstone": t (deletes)}: the entry is appended
///   to the pending log and its op_uuid to the applied ones (cut as the mutation route cuts them);
///   the pair's tombstone is lifted, a delete's own added;
/// - {"session": session}: a new session;
/// - {"revoquer": [tokens]}: those sessions are revoked;
/// - {"tirage": true}: the owner took the pending log and the host's account and invitation changes;
/// - {"remplacer": champs_de_l_hote(etat)}: the host's own lists (noter_changements_hote_wifi).
/// The whole state is written instead when this file has not been written yet by this process, when
/// an earlier write of it failed, or when its journal has grown past the file's size (and 8 MiB);
/// when the pending log is empty, as after the owner's pull, already past 256 KiB.
TicketEtatWifi noter_changement_wifi(EtatHoteWifi& etat, nlohmann::json changement);

/// Under the state lock: the whole state {applied_op_uuids, …champs_de_l_hote, mutations, revision,
/// sequence, sessions, tombstones}, folding the journal into the file. 0 when there is no path.
TicketEtatWifi programmer_etat_wifi(EtatHoteWifi& etat);

/// The lists the host changes itself and keeps until the owner pulls them: its accounts (while it
/// changed some) and the ids it changed, its invitations (while it changed some), the join requests,
/// the refused reconnection secrets, and the two change flags.
nlohmann::json champs_de_l_hote(const EtatHoteWifi& etat);

/// Under the state lock: records the host's own lists after it changed one of them.
TicketEtatWifi noter_changements_hote_wifi(EtatHoteWifi& etat);

/// Without the state lock: returns once a write holding `ticket`'s change has been made (file: a
/// temporary file, fsync and rename; journal: append and fdatasync; folder 0700 and files 0600, as
/// they hold bearer tokens). False when that write failed, or any write before it that it was made
/// on top of: the change is not on disk, and the state must be rebuilt (retablir_etat_durable).
bool attendre_etat_wifi(TicketEtatWifi ticket);

/// Under the state lock, after a failed wait: rebuilds the state from the owner's last snapshot,
/// what was handed over since and what the disk holds, so a change that could not be saved is not
/// kept in memory either (a revocation excepted: a device refused stays refused). Once per failure:
/// later calls for the same failure change nothing. Memory stays as it is when the disk cannot be read.
void retablir_etat_durable(EtatHoteWifi& etat);

/// Waits for `ticket` without the lock; when the write failed, rebuilds the state (taking the lock)
/// and returns texte_echec_enregistrement().
std::optional<std::string> confirmer_ecriture_wifi(WifiRuntime& rt, TicketEtatWifi ticket);

/// "Enregistrement impossible sur le poste du patron : " and the system's text for the last failure.
std::string texte_echec_enregistrement();

/// The most the state file, or its journal, may hold to be read back. It holds no table of the
/// owner's, and its pending log is capped at JOURNAL_ATTENTE_MAX_OCTETS: anything larger is damage.
inline constexpr std::uint64_t TAILLE_MAX_FICHIER_ETAT = 256u << 20;

/// What the file at `chemin` and its journal hold together: the file's object with the journal's
/// lines replayed onto it, in order, up to the first line that is not whole (a crash in the middle
/// of an append). Nothing when neither exists or holds anything. An error text ("Fichier d'état du
/// partage Wi-Fi illisible (<chemin>) : <raison>.") when either is not a regular file, is larger than
/// TAILLE_MAX_FICHIER_ETAT, cannot be read, is not a JSON object (the file) or holds a whole line
/// that is not one (the journal), or is nested deeper than the bounded reader allows. Neither is
/// ever waited on: a FIFO in their place is refused at once.
std::expected<std::optional<nlohmann::json>, std::string> lire_etat_disque_wifi(
    const std::filesystem::path& chemin);

/// Read-back at a start, after the snapshot is applied, of the file and then its journal:
/// - `sessions` becomes the stored sessions that are neither revoked nor expired, where a token
///   still held in memory keeps its in-memory record (a revocation or a newer activity in memory
///   is never undone by an older file);
/// - `applied_op_uuids` becomes the stored texts; `revision` the larger of memory and file;
/// - when memory holds no pending write, the stored pending log is restored and replayed onto
///   `tables`, so writes acknowledged before a restart still reach the owner.
/// A journal line that is not whole (a crash in the middle of an append) ends the journal quietly.
/// Each of the two files that cannot be read as lire_etat_disque_wifi says is renamed aside first,
/// to "<name>.corrompu-<AAAAMMJJ-HHMMSS>", and `avertissement` says so in French for the owner's
/// screen (it is "" after a start that found nothing damaged); what the other holds is still read.
/// An error, with nothing changed, only when a damaged file cannot be renamed. True when anything
/// was read or set aside (the state is then written whole).
std::expected<bool, std::string> relire_etat_wifi(EtatHoteWifi& etat);

}  // namespace zorvel
