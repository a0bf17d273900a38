#pragma once
// The LAN host's whole memory: one value behind one mutex, plus the running flag outside it.
// Lists hold JSON exactly as the owner's front end or a device sent it; the host reads and writes
// only the keys it needs and keeps every other key of a stored object unchanged.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lan/appareils.hpp"
#include "lan/journal_attente.hpp"
#include "lan/snapshot_partage.hpp"
#include "lan/table_hote.hpp"
#include "lan/tentatives.hpp"

namespace zorvel {

/// Lifetime of a session from its creation.
inline constexpr std::uint64_t DUREE_SESSION_MS = 86'400'000;
/// A session idle longer than this is no longer live (it stays listed until it expires).
inline constexpr std::uint64_t INACTIVITE_MAX_SESSION_MS = 300'000;
/// A join request older than this is no longer offered to the owner.
inline constexpr std::uint64_t AGE_MAX_DEMANDE_MS = 900'000;
inline constexpr std::uint16_t PORT_WIFI_DEFAUT = 47820;
inline constexpr std::string_view ROLE_PAR_DEFAUT = "operateur";
inline constexpr std::string_view APPAREIL_PAR_DEFAUT = "Appareil collaborateur";

/// What the owner's last snapshot gave, before the pending log was replayed onto it: with the state
/// file, what the state is rebuilt from when a write fails (so the change that could not be saved
/// is not kept in memory either). The rows are shared with the tables, not copied.
struct BaseSnapshot {
    std::map<std::string, VueTable> tables;
    /// The text the owner gave with each table it sent (`jetons_tables`): a later push may keep the
    /// table by naming it (`tables_gardees`) instead of sending its rows again.
    std::map<std::string, std::string> jetons;
    std::vector<nlohmann::json> tombstones;
    std::vector<nlohmann::json> comptes;
    std::vector<nlohmann::json> invitations;
    /// The pending-log entries the owner confirmed since that snapshot, the latest per (table, id):
    /// they are in the owner's database, not yet in a snapshot. One per row, so they never hold more
    /// than the tables do, however long the owner goes without pushing.
    std::map<std::pair<std::string, std::string>, EntreeAttentePartagee> confirmees;
};

struct EtatHoteWifi {
    std::string app_nom = "ZORVEL";
    std::string app_version = "1.2.0";
    std::string identifiant_paquet = "com.zorvel.app";
    std::vector<nlohmann::json> comptes;      ///< CompteUtilisateur as the owner sent them, secrets included
    std::vector<nlohmann::json> invitations;  ///< InvitationEquipe
    std::vector<nlohmann::json> tombstones;   ///< Tombstone
    std::vector<nlohmann::json> sessions;     ///< SessionWifi, live or not, in creation order
    std::vector<nlohmann::json> demandes;     ///< DemandeRejoindre, in creation order
    JournalAttente mutations;                 ///< pending log: applied writes the owner has not confirmed
    std::vector<std::string> applied_op_uuids;
    std::string ip = "127.0.0.1";
    nlohmann::json structure = nlohmann::json::object();
    std::map<std::string, TableHote> tables;  ///< module table name → the owner's records (byte order)
    std::uint64_t revision = 1;
    /// Changes with `structure`, `tables` or `tombstones` (marquer_donnees_changees): the key of the
    /// snapshot bytes shared by every device until the next change.
    std::uint64_t generation_donnees = 0;
    std::shared_ptr<CacheSnapshot> cache_snapshot = std::make_shared<CacheSnapshot>();
    /// Number of the last change recorded for the state file (its journal lines carry it).
    std::uint64_t sequence_etat = 0;
    /// Failed log-ins and unknown codes, per identifier and peer address; never written to disk.
    Tentatives tentatives;
    /// The highest sequence number applied per account and device (a resend is one at or below it).
    SequencesAppareils appareils;
    /// The number of the last pending-log entry a pull handed over (memory only): the owner cannot
    /// confirm what it was never given.
    std::uint64_t numero_remis = 0;
    /// Why the state file could not be read at the last start, for the owner's screen ("" when it could).
    std::string avertissement;
    std::uint16_t port = PORT_WIFI_DEFAUT;
    bool comptes_modifies = false;
    bool invitations_modifiees = false;
    /// Raised by every change of the host's own to accounts (invitations): the owner's confirmation
    /// lowers a flag only when no change came after the pull it confirms.
    std::uint64_t comptes_gen = 0;
    std::uint64_t invitations_gen = 0;
    /// Accounts whose credentials or reconnection secret the host changed since the owner's last pull.
    std::vector<std::string> comptes_modifies_ids;
    /// Reconnection secrets of devices the owner revoked: refused on this host for good.
    std::vector<std::string> secrets_refuses;
    BaseSnapshot base;
};

// A whole-value assignment must not throw, so a change built aside can always be committed.
static_assert(std::is_nothrow_move_assignable_v<EtatHoteWifi>);

/// What the discovery responder needs of the state, copied out of it whenever it may have changed,
/// so that the responder answers without the host lock: a flood of datagrams must not slow the
/// devices' requests.
struct InfosDecouverte {
    std::string paquet;
    std::string structure_nom;
    std::string ip;
    std::uint16_t port = 0;
    /// Codes of the invitations that can still serve, each with its expiry (0: none).
    std::vector<std::pair<std::string, std::uint64_t>> codes;
    /// The body of GET /api/wifi/info for this state (corps_info_wifi): the connection loop answers
    /// it from here, with no worker and no lock, as fast as a file.
    std::string info;
};

/// The body of GET /api/wifi/info: {app_nom, app_version, mode_principal: true, revision,
/// structure_nom}, compact with sorted keys.
std::string corps_info_wifi(const EtatHoteWifi& etat);

/// The state and the one lock that guards it. Never nest it; only the state file's writer and the
/// discovery copy take their own locks while it is held, never the other way round.
struct EtatHotePartage {
    std::mutex verrou;
    EtatHoteWifi etat;
    std::mutex verrou_decouverte;  ///< guards `decouverte` alone, held for a pointer copy
    std::shared_ptr<const InfosDecouverte> decouverte = std::make_shared<const InfosDecouverte>();
};

/// Under the state lock: publishes the discovery copy of the current state.
void publier_decouverte(EtatHotePartage& partage);
/// Without the state lock: the last copy published.
std::shared_ptr<const InfosDecouverte> lire_decouverte(EtatHotePartage& partage);

/// The host's managed state, created once at start-up and shared with every host thread.
struct WifiRuntime {
    std::shared_ptr<std::atomic<bool>> actif;    ///< running flag; atomic, never read under the lock
    std::shared_ptr<EtatHotePartage> etat_hote;  ///< the state behind its mutex
};

/// The start-up values: flag false, state as declared above.
WifiRuntime creer_wifi_runtime();

/// To call after every change of `structure`, `tables` or `tombstones`: gives the data a generation
/// never used before in the process (not even by a copy of the state that was dropped), so no
/// snapshot reply built for older data is ever taken for the new one.
void marquer_donnees_changees(EtatHoteWifi& etat);

/// Reads the state under the lock. `f(const EtatHoteWifi&)`.
template <class F>
decltype(auto) lire_etat(const WifiRuntime& rt, F&& f) {
    std::lock_guard garde(rt.etat_hote->verrou);
    return std::forward<F>(f)(std::as_const(rt.etat_hote->etat));
}

/// Changes the state under the lock, all or nothing: `f(EtatHoteWifi&)` works on a copy that
/// replaces the state only when `f` returns; an exception leaves the state as it was and the lock free.
template <class F>
decltype(auto) modifier_etat(WifiRuntime& rt, F&& f) {
    std::lock_guard garde(rt.etat_hote->verrou);
    EtatHoteWifi copie = rt.etat_hote->etat;
    if constexpr (std::is_void_v<std::invoke_result_t<F, EtatHoteWifi&>>) {
        std::forward<F>(f)(copie);
        rt.etat_hote->etat = std::move(copie);
    } else {
        decltype(auto) resultat = std::forward<F>(f)(copie);
        rt.etat_hote->etat = std::move(copie);
        return resultat;
    }
}

// ---- Rules ------------------------------------------------------------------------------------

/// Milliseconds since 1970 through the platform clock; 0 when the clock reads before 1970.
std::uint64_t maintenant_ms();

/// The current time (platform clock) as ISO 8601 UTC with milliseconds, e.g. 2026-03-07T09:05:01.042Z.
std::string horodatage_iso_utc();

/// Not revoked, not expired at `maintenant`, and idle at most five minutes.
bool est_session_vivante(const nlohmann::json& session, std::uint64_t maintenant);

/// Sessions kept when the state file is read back: not revoked and expiring after `maintenant`.
std::vector<nlohmann::json> filtrer_sessions_non_expirees(const std::vector<nlohmann::json>& sessions,
                                                          std::uint64_t maintenant);

/// Live sessions, in order.
std::vector<nlohmann::json> filtrer_sessions_vivantes(const std::vector<nlohmann::json>& sessions,
                                                      std::uint64_t maintenant);

/// The owner's list of devices: the live sessions, one per device. A device that opened a new session
/// (a restart, a reload, a new join) is listed once, by its newest live session; sessions without
/// a device identifier (older pages) are each listed as they are. In creation order.
std::vector<nlohmann::json> sessions_par_appareil(const std::vector<nlohmann::json>& sessions,
                                                  std::uint64_t maintenant);

/// Requests still "en_attente" and at most fifteen minutes old.
std::vector<nlohmann::json> filtrer_demandes_en_attente(const std::vector<nlohmann::json>& demandes,
                                                        std::uint64_t maintenant);

/// Operation ids remembered for idempotence, upserts and deletes alike; the oldest go first.
inline constexpr std::size_t OP_UUIDS_MAX = 1000;

/// Appends `op_uuid` to the remembered ones and drops the oldest beyond OP_UUIDS_MAX. The mutation
/// route and the state file's replay share it, so both keep the same list.
void retenir_op_uuid(std::vector<std::string>& applied, std::string op_uuid);

/// Tombstones kept, as the owner's front end keeps them: the oldest go first.
inline constexpr std::size_t TOMBSTONES_MAX = 2000;

/// The one tombstone of its (table, id) pair: any older one for the pair is removed, `tombstone`
/// goes last, and the list is cut to its newest TOMBSTONES_MAX.
void ajouter_tombstone(std::vector<nlohmann::json>& tombstones, nlohmann::json tombstone);

/// Pending writes the host holds for the owner at most, in entries and in bytes of JSON, whether
/// handed over already or not: past either, a write waits until the owner has confirmed what it
/// pulled (the host answers 503 meanwhile).
inline constexpr std::size_t JOURNAL_ATTENTE_MAX_ENTREES = 20'000;
inline constexpr std::uint64_t JOURNAL_ATTENTE_MAX_OCTETS = 64u << 20;

/// Live sessions one account may hold; a new log-in past that revokes its oldest.
inline constexpr std::size_t SESSIONS_VIVANTES_PAR_COMPTE = 10;
/// Sessions no longer live kept listed (for their precise refusal texts); the oldest go first.
inline constexpr std::size_t SESSIONS_ECHUES_GARDEES = 1000;

/// Appends `session`, first revoking the oldest live sessions of its account past
/// SESSIONS_VIVANTES_PAR_COMPTE, and forgets the oldest sessions no longer live past
/// SESSIONS_ECHUES_GARDEES. The tokens revoked to make room.
std::vector<std::string> ajouter_session(EtatHoteWifi& etat, nlohmann::json session,
                                         std::uint64_t maintenant);

/// 64 lower-case hexadecimal digits drawn from the operating system's random source: session
/// tokens, reconnection secrets and join-request ids are bearer secrets and must not be guessable.
std::string generer_jeton_session();

/// Marks the account `id` as changed by the host (its credentials or its reconnection secret),
/// so the owner's next snapshot does not overwrite the change before the owner has pulled it.
void noter_compte_modifie(EtatHoteWifi& etat, const std::string& id);

/// Marks the invitations as changed by the host, for the same reason.
void noter_invitations_modifiees(EtatHoteWifi& etat);

/// Reconnection secrets of revoked devices remembered at most; the oldest are forgotten first.
inline constexpr std::size_t SECRETS_REFUSES_MAX = 1000;

/// Refuses `secret` for reconnection on this host from now on.
void refuser_secret(EtatHoteWifi& etat, const std::string& secret);
bool secret_refuse(const EtatHoteWifi& etat, std::string_view secret);

/// A new `SessionWifi` for `compte`, created at `maintenant`, with a fresh token; with the device's
/// identifier `appareil` when it has one.
nlohmann::json creer_session(const nlohmann::json& compte, const std::string& device_label,
                             std::uint64_t maintenant, const std::string& appareil = {});

/// The host status `EtatServeurWifi` as compact JSON text.
std::string construire_etat_serveur(const EtatHoteWifi& etat, bool actif);

}  // namespace zorvel
