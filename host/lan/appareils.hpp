#pragma once
// Collaborators' devices as the host knows them: the identifier a device draws once and gives when
// its session opens (`appareil`), and the highest sequence number of that device's changes the host
// applied, per account. A device numbers every change it queues (`seq`, from 1, never reused) and
// sends its queue in order, so a change at or below that number was applied already: a resend is
// recognised however long the queue, with one number per device instead of a memory of operations.

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel {

/// Devices remembered per account. A collaborator with a session can claim any identifier at each
/// log-in: past this many, the device least recently heard from is forgotten (its resends are then
/// recognised by the remembered operation ids and by the identity of the rows they change).
inline constexpr std::size_t APPAREILS_PAR_COMPTE_MAX = 64;
/// Accounts whose devices a state file read back may name; the least recently heard from go first.
inline constexpr std::size_t COMPTES_APPAREILS_MAX = 1000;
/// The largest `seq` a device may send: a browser counts in doubles, exact up to 2^53 − 1.
inline constexpr std::uint64_t SEQ_APPAREIL_MAX = (std::uint64_t{1} << 53) - 1;

/// 32 lower-case hexadecimal digits: the only form of a device identifier.
bool est_identifiant_appareil(std::string_view texte);

/// The body's `appareil` when it is a device identifier, else "" (anything else is ignored: a page
/// that sends none, or sends it wrong, works as pages did before devices were told apart).
std::string lire_identifiant_appareil(const nlohmann::json& corps);

struct SequenceAppareil {
    std::string appareil;
    std::uint64_t seq = 0;
    /// When the device was last heard from, as the number of the host's latest pending-log entry
    /// then (it only grows, across restarts too): the least recent is forgotten first.
    std::uint64_t usage = 0;
};

struct SequencesAppareils {
    /// Account id → its devices.
    std::map<std::string, std::vector<SequenceAppareil>, std::less<>> par_compte;

    friend bool operator==(const SequencesAppareils& a, const SequencesAppareils& b) {
        return a.en_json() == b.en_json();
    }

    /// The highest `seq` applied for this account and device, 0 when none.
    std::uint64_t sequence(std::string_view compte_id, std::string_view appareil) const;

    /// Raises the device's number to `seq` (never lowers it) and marks it used at `usage`; a new
    /// device past APPAREILS_PAR_COMPTE_MAX makes the account forget its least recently used one.
    /// Strong guarantee: an exception changes nothing that matters (at most an empty account entry).
    void noter(const std::string& compte_id, const std::string& appareil, std::uint64_t seq,
               std::uint64_t usage);

    /// {"<account id>": {"<device>": {"seq": n, "usage": u}}}, for the state file.
    nlohmann::json en_json() const;
    /// The state file's value read back: only device identifiers with whole numbers count, and
    /// the limits above hold (the least recently used devices and accounts are left out).
    static SequencesAppareils depuis_json(const nlohmann::json& valeur);
    /// For each device, the larger of the two numbers; limits as `noter`.
    void fusionner(const SequencesAppareils& autre);
};

}  // namespace zorvel
