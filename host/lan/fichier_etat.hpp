#pragma once
// The host's state file, wifi_state.json: what must survive a restart of the application so that
// devices stay logged in, their writes stay idempotent and no acknowledged write is lost.
// Every function here runs under the state lock and fails silently: the host works without it.

#include <filesystem>
#include <optional>
#include <string_view>

#include "lan/etat.hpp"

namespace zorvel {

/// <local data folder>/ZORVEL/<sanitised package id>/wifi_state.json; nothing when the local data
/// folder is unknown (then nothing is kept across restarts).
std::optional<std::filesystem::path> chemin_etat_wifi(std::string_view identifiant_paquet);

/// Writes {applied_op_uuids, mutations, revision, sessions} through a temporary file and a rename,
/// folder 0700 and file 0600 (the file holds bearer tokens). Any failure leaves the previous file.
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
