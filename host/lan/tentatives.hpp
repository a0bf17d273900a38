#pragma once
// Guessing slowed: a six-digit PIN has a million values and the host answers thousands of requests
// a second, so failed log-ins and unknown join codes are counted and, past a threshold, refused
// for a while. Counts live in memory only, like the devices and addresses remembered as having
// logged in; they concern the devices of the local network, not the owner's own lock screen.

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvel {

/// Failed log-ins in a row from one address allowed before that address waits.
inline constexpr unsigned ECHECS_AVANT_ATTENTE = 5;
/// The first wait; each further failure doubles it, up to ATTENTE_MAX_MS.
inline constexpr std::uint64_t ATTENTE_INITIALE_MS = 30'000;
inline constexpr std::uint64_t ATTENTE_MAX_MS = 900'000;
/// The bound on guessing one account's PIN from many addresses: past this many failures for one
/// identifier within FENETRE_IDENTIFIANT_MS, from any addresses, the identifier waits for every
/// device that failed lately.
inline constexpr unsigned ECHECS_IDENTIFIANT_MAX = 30;
inline constexpr std::uint64_t FENETRE_IDENTIFIANT_MS = 3'600'000;
/// A device, and the address it logs in from, with fewer failed log-ins than this within the window
/// (any identifier) may still try an identifier past its ceiling: thirty wrong PINs from elsewhere
/// must not lock the colleague's own phone out. Those tries count toward a second ceiling of
/// RESERVE_IDENTIFIANT_MAX, past which the identifier waits for everyone until the window passes
/// or the owner clears it: whoever holds many fresh addresses guesses at most twice the first
/// ceiling an hour.
inline constexpr unsigned ESSAIS_SOURCE_SAINE = 3;
inline constexpr unsigned RESERVE_IDENTIFIANT_MAX = 30;
/// Devices, and addresses, remembered per account as having logged in to it: past this many, the
/// one whose last log-in is the oldest is forgotten. Only a log-in that succeeds adds one, so no
/// guess can push a colleague's phone out.
inline constexpr std::size_t SOURCES_CONNUES_PAR_COMPTE = 16;
/// Unknown join codes or request ids one address may present in FENETRE_CODES_MS.
inline constexpr unsigned CODES_INCONNUS_MAX = 10;
inline constexpr std::uint64_t FENETRE_CODES_MS = 60'000;
/// Addresses, devices and identifiers followed at once; beyond this the quietest are forgotten
/// first, never an identifier that waits.
inline constexpr std::size_t CLES_SUIVIES_MAX = 10'000;

/// A wrong guess makes its own address wait, never a colleague's: the address's failures in a row
/// lock that address alone; the identifier's failures from all addresses only meet a far slower
/// ceiling, and even then a device that did not fail keeps its few tries, and a device or address
/// that logged in to the account before keeps logging in whatever others guess.
struct Tentatives {
    struct Echecs {
        unsigned consecutifs = 0;
        std::uint64_t attente_ms = 0;     ///< the last wait imposed
        std::uint64_t bloque_jusqua = 0;  ///< no log-in before this time
        std::uint64_t dernier = 0;        ///< time of the last failure
        /// Times of its last failures (at most ESSAIS_SOURCE_SAINE), within FENETRE_IDENTIFIANT_MS.
        std::deque<std::uint64_t> recents;
    };
    struct Identifiant {
        std::string nom;  ///< as the owner's screen shows it: the account's identifier, lower-cased
        /// Times of its failures within FENETRE_IDENTIFIANT_MS, up to the ceiling.
        std::deque<std::uint64_t> echecs;
        /// Times of the failures of healthy devices once past the ceiling.
        std::deque<std::uint64_t> reserve;
    };
    /// Keyed by peer address: failures in a row from that address, whatever the identifier.
    std::unordered_map<std::string, Echecs> adresses;
    /// Keyed by the device id a page sends: times of its last failures, whatever its address.
    std::unordered_map<std::string, std::deque<std::uint64_t>> appareils;
    /// Keyed by cle_identifiant; only identifiers of accounts are counted, so that no flood of
    /// invented names can push a waiting one out.
    std::unordered_map<std::string, Identifiant> identifiants;
    /// Per peer address: times of its unknown codes within the last FENETRE_CODES_MS.
    std::unordered_map<std::string, std::deque<std::uint64_t>> codes;

    /// A device id or an address that logged in to an account: when it last did, and its own
    /// failures for that account within FENETRE_IDENTIFIANT_MS (the last ESSAIS_SOURCE_SAINE).
    struct SourceConnue {
        std::string cle;
        std::uint64_t reussite = 0;
        std::deque<std::uint64_t> echecs;
    };
    struct SourcesConnues {
        std::vector<SourceConnue> appareils;  ///< at most SOURCES_CONNUES_PAR_COMPTE
        std::vector<SourceConnue> adresses;   ///< at most SOURCES_CONNUES_PAR_COMPTE
        std::uint64_t derniere = 0;           ///< the account's last log-in
    };
    /// Keyed by cle_identifiant: the devices and addresses that logged in to that account.
    std::unordered_map<std::string, SourcesConnues> connues;
};

/// Who tries a log-in: the name's key (cle_identifiant), the peer's address, and the device id the
/// page sent (lire_identifiant_appareil: "" when none).
struct SourceConnexion {
    std::string cle;
    std::string adresse;
    std::string appareil;
};

/// The text of every 429 reply, for a wait of `secondes`.
std::string texte_trop_de_tentatives(unsigned secondes);

/// The key a log-in name (trimmed, lower-cased) is counted by. Computed before the state lock is
/// taken: a name may be a 4 MiB body's worth of text, hashed whole.
std::string cle_identifiant(std::string_view identifiant);

/// Seconds before this log-in may be tried: the address's own wait, or the identifier's once it met
/// its ceiling (unless the address and the device are healthy and the identifier's second ceiling
/// is not met, or the device or the address logged in to that account before and has failed it
/// fewer than ESSAIS_SOURCE_SAINE times within the window); nothing when now.
std::optional<unsigned> attente_connexion(Tentatives& t, const SourceConnexion& source,
                                          std::uint64_t maintenant);
/// A failed log-in (unknown identifier, wrong PIN or password). From the ECHECS_AVANT_ATTENTE-th
/// failure in a row of the address a wait is imposed on it, doubling at each further one; returns
/// the wait in seconds when this failure comes after the threshold was already reached (the reply is
/// then a 429 carrying it), nothing otherwise (the reply stays the route's own). The failure counts
/// for the device, and toward the identifier's ceilings when `nom` is an account's identifier.
std::optional<unsigned> noter_echec_connexion(Tentatives& t, const SourceConnexion& source,
                                              std::optional<std::string_view> nom, std::uint64_t maintenant);
/// A log-in that succeeded (by PIN or by reconnection secret): its device and its address are
/// remembered for that account. Whoever guesses it from elsewhere then never keeps them out; what
/// they fail themselves still counts, so a device id read off the Wi-Fi or a borrowed address
/// gives an attacker at most ESSAIS_SOURCE_SAINE more guesses an hour, not a way round the ceiling.
void noter_reussite_connexion(Tentatives& t, const SourceConnexion& source, std::uint64_t maintenant);
/// The owner made the account active again, or cleared its wait: its identifier's failures are
/// forgotten. True when it was counted.
bool oublier_echecs_identifiant(Tentatives& t, std::string_view identifiant);

/// For the owner's screen: each identifier past its ceiling, sorted by name, as
/// {"identifiant", "jusqua_ms" (when it is open again for every device), "partout" (healthy devices
/// wait too)}.
nlohmann::json comptes_bloques(const Tentatives& t, std::uint64_t maintenant);

/// Seconds before `adresse` may present another join code or request id; nothing when it may now.
std::optional<unsigned> attente_code(Tentatives& t, std::string_view adresse, std::uint64_t maintenant);
void noter_code_inconnu(Tentatives& t, std::string_view adresse, std::uint64_t maintenant);

}  // namespace zorvel
