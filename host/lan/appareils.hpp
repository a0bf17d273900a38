#pragma once
// Collaborators' devices as the host knows them: the identifier a device draws once and gives when
// its session opens (`appareil`), and the highest sequence number of that device's changes the host
// applied, per account, with the op_uuid applied under each of the last few numbers. A device
// numbers every change it queues (`seq`, from 1, never reused) and sends its queue in order, one
// change at a time: a resend is of the change in flight, under its own number and op_uuid. A number
// at or below the highest is never taken as a resend on its own: a device whose storage went back
// (an older copy restored, a profile copied) numbers new changes with numbers already used, and
// those must be sent again under new numbers, never dropped as "already applied".

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvel {

/// Devices remembered per account. A collaborator with a session can claim any identifier at each
/// log-in: past this many, the device least recently heard from is forgotten (its resends are then
/// recognised by the remembered operation ids and by the identity of the rows they change).
inline constexpr std::size_t APPAREILS_PAR_COMPTE_MAX = 64;
/// Accounts whose devices a state file read back may name; the least recently heard from go first.
inline constexpr std::size_t COMPTES_APPAREILS_MAX = 1000;
/// The largest `seq` a device may send, and the largest number read back from disk (any other is
/// damage, and that device starts again from 0): a browser counts in doubles, exact up to 2^53 − 1.
inline constexpr std::uint64_t SEQ_APPAREIL_MAX = (std::uint64_t{1} << 53) - 1;
/// Numbers per device whose op_uuid the host keeps: the resend of a change in flight, and of the few
/// before it that a second tab of the same profile may send again. An older number comes back only
/// when a device lost its marks; it is then sent again under a new number, and recognised by its
/// op_uuid or by the identity of its row.
inline constexpr std::size_t NUMEROS_RETENUS_PAR_APPAREIL = 8;

/// 32 lower-case hexadecimal digits: the only form of a device identifier.
bool est_identifiant_appareil(std::string_view texte);

/// The body's `appareil` when it is a device identifier, else "" (anything else is ignored: a page
/// that sends none, or sends it wrong, works as pages did before devices were told apart).
std::string lire_identifiant_appareil(const nlohmann::json& corps);

/// What the host knows of a change numbered `seq` by a device.
enum class NumeroAppareil {
    nouveau,          ///< above the highest applied: a change to decide on its merits
    meme_changement,  ///< the very change applied under this number (same op_uuid): a resend
    deja_pris,        ///< at or below the highest, and not known as this change: to renumber
};

struct SequenceAppareil {
    std::string appareil;
    std::uint64_t seq = 0;
    /// When the device was last heard from, as the number of the host's latest pending-log entry
    /// then (it only grows, across restarts too): the least recent is forgotten first.
    std::uint64_t usage = 0;
    /// The op_uuid applied under each of the last NUMEROS_RETENUS_PAR_APPAREIL numbers, oldest first.
    std::vector<std::pair<std::uint64_t, std::string>> recents;
};

struct SequencesAppareils {
    /// Account id → its devices.
    std::map<std::string, std::vector<SequenceAppareil>, std::less<>> par_compte;

    friend bool operator==(const SequencesAppareils& a, const SequencesAppareils& b) {
        return a.en_json() == b.en_json();
    }

    /// The highest `seq` applied for this account and device, 0 when none.
    std::uint64_t sequence(std::string_view compte_id, std::string_view appareil) const;

    /// How the change `op_uuid` numbered `seq` by this account's device stands.
    NumeroAppareil examiner(std::string_view compte_id, std::string_view appareil, std::uint64_t seq,
                            std::string_view op_uuid) const;

    /// The change `op_uuid` was applied under `seq`: raises the device's number to `seq` (never lowers
    /// it), remembers the op_uuid among its last numbers and marks it used at `usage`; a new device
    /// past APPAREILS_PAR_COMPTE_MAX makes the account forget its least recently used one.
    /// Strong guarantee: an exception changes nothing that matters (at most an empty account entry).
    void noter(const std::string& compte_id, const std::string& appareil, std::uint64_t seq,
               const std::string& op_uuid, std::uint64_t usage);

    /// {"<account id>": {"<device>": {"recents": [[n, op_uuid], …], "seq": n, "usage": u}}}, for the
    /// state file.
    nlohmann::json en_json() const;
    /// The state file's value read back: only device identifiers with whole numbers up to
    /// SEQ_APPAREIL_MAX count (a device whose number is damaged starts again from 0), and the limits
    /// above hold (the least recently used devices and accounts are left out).
    static SequencesAppareils depuis_json(const nlohmann::json& valeur);
    /// For each device, the larger of the two numbers and the last op_uuids of both; limits as `noter`.
    void fusionner(const SequencesAppareils& autre);
};

/// The journal's replay of one applied change onto the state file's `appareils` value (JSON, as
/// en_json writes it): the same record `noter` keeps in memory. The limits on devices and accounts
/// are applied when the value is read back (depuis_json).
void noter_appareil_json(nlohmann::json& appareils, const std::string& compte_id, const std::string& appareil,
                         std::uint64_t seq, const std::string& op_uuid, std::uint64_t usage);

}  // namespace zorvel
