#pragma once
// The host's state file, wifi_state.json: what must survive a restart of the application so that
// devices stay logged in, their writes stay idempotent and no acknowledged write is lost.
// Every function here fails silently: the host works without the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "lan/etat.hpp"

namespace zorvel {

/// <local data folder>/ZORVEL/<sanitised package id>/wifi_state.json; nothing when the local data
/// folder is unknown (then nothing is kept across restarts).
std::optional<std::filesystem::path> chemin_etat_wifi(std::string_view identifiant_paquet);

// Writing the file is split in two so that no fsync is ever waited for under the state lock:
// - under the lock, `programmer_etat_wifi` dumps the state and takes its place in the order of
//   writes (the order of the changes themselves, since the lock serialises them);
// - after the lock is released, `attendre_etat_wifi` returns once that content, or a newer one, is
//   on disk. Callers waiting at the same time share one write of the newest content (group
//   commit), and writes complete in ticket order, so the file never goes back to an older state.
// A reply that acknowledges a change is sent only after its wait: a power cut cannot lose a write a
// device was told succeeded.

/// A place in the order of state-file writes; 0 means nothing to wait for.
using TicketEtatWifi = std::uint64_t;

/// Under the state lock: dumps {applied_op_uuids, mutations, revision, sessions} and queues it for
/// the file, replacing any older content still queued for the same file. 0 when there is no path.
TicketEtatWifi programmer_etat_wifi(const EtatHoteWifi& etat);

/// Without the state lock: returns once a write of `ticket`'s content or a newer one has been made
/// (through a temporary file, fsync and rename; folder 0700 and file 0600, as the file holds bearer
/// tokens). A failed write leaves the previous file and is not retried: a later change rewrites it.
void attendre_etat_wifi(TicketEtatWifi ticket);

/// Both at once, for the rare callers that must write while holding the state lock.
void persister_etat_wifi(const EtatHoteWifi& etat);

/// Read-back at a start, after the snapshot is applied:
/// - `sessions` becomes the stored sessions that are neither revoked nor expired, where a token
///   still held in memory keeps its in-memory record (a revocation or a newer activity in memory
///   is never undone by an older file);
/// - `applied_op_uuids` becomes the stored texts; `revision` the larger of memory and file;
/// - when memory holds no pending write, the stored pending log is restored and replayed onto
///   `tables`, so writes acknowledged before a restart still reach the owner.
/// An absent, unreadable or invalid file changes nothing.
void relire_etat_wifi(EtatHoteWifi& etat);

}  // namespace zorvel
