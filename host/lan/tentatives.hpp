#pragma once
// Guessing slowed: a six-digit PIN has a million values and the host answers thousands of requests
// a second, so failed log-ins and unknown join codes are counted and, past a threshold, refused
// for a while. Counts live in memory only; they concern the devices of the local network, not the
// owner's own lock screen.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorvel {

/// Failed log-ins in a row from one address allowed before that address waits.
inline constexpr unsigned ECHECS_AVANT_ATTENTE = 5;
/// The first wait; each further failure doubles it, up to ATTENTE_MAX_MS.
inline constexpr std::uint64_t ATTENTE_INITIALE_MS = 30'000;
inline constexpr std::uint64_t ATTENTE_MAX_MS = 900'000;
/// The bound on guessing one account's PIN from many addresses: past this many failures for one
/// identifier within FENETRE_IDENTIFIANT_MS, from any addresses, the identifier waits everywhere.
inline constexpr unsigned ECHECS_IDENTIFIANT_MAX = 30;
inline constexpr std::uint64_t FENETRE_IDENTIFIANT_MS = 3'600'000;
/// Unknown join codes or request ids one address may present in FENETRE_CODES_MS.
inline constexpr unsigned CODES_INCONNUS_MAX = 10;
inline constexpr std::uint64_t FENETRE_CODES_MS = 60'000;
/// Identifiers and addresses followed at once; the quietest are forgotten first beyond this.
inline constexpr std::size_t CLES_SUIVIES_MAX = 10'000;

/// A wrong guess makes its own address wait, never a colleague's: the address's failures in a row
/// lock that address alone; the identifier's failures from all addresses only meet a far slower
/// ceiling, so that nobody keeps an account locked with a few wrong PINs an hour.
struct Tentatives {
    struct Echecs {
        unsigned consecutifs = 0;
        std::uint64_t attente_ms = 0;     ///< the last wait imposed
        std::uint64_t bloque_jusqua = 0;  ///< no log-in before this time
        std::uint64_t dernier = 0;        ///< time of the last failure
    };
    /// Keyed "adresse:<peer address>": failures in a row from that address, whatever the identifier.
    std::unordered_map<std::string, Echecs> connexions;
    /// Keyed by cle_identifiant: times of its failures within the last FENETRE_IDENTIFIANT_MS.
    std::unordered_map<std::string, std::deque<std::uint64_t>> identifiants;
    /// Per peer address: times of its unknown codes within the last FENETRE_CODES_MS.
    std::unordered_map<std::string, std::deque<std::uint64_t>> codes;
};

/// The text of every 429 reply, for a wait of `secondes`.
std::string texte_trop_de_tentatives(unsigned secondes);

/// The key a log-in name (trimmed, lower-cased) is counted by. Computed before the state lock is
/// taken: a name may be a 4 MiB body's worth of text, hashed whole.
std::string cle_identifiant(std::string_view identifiant);

/// Seconds before a log-in for the name counted by `cle` (see cle_identifiant) may be tried from
/// `adresse`: the address's own wait, or the identifier's once it met its ceiling; nothing when now.
std::optional<unsigned> attente_connexion(Tentatives& t, const std::string& cle, std::string_view adresse,
                                          std::uint64_t maintenant);
/// A failed log-in (unknown identifier, wrong PIN or password) from `adresse`. From the
/// ECHECS_AVANT_ATTENTE-th failure in a row of that address a wait is imposed on it, doubling at each
/// further one; returns the wait in seconds when this failure comes after the threshold was already
/// reached (the reply is then a 429 carrying it), nothing otherwise (the reply stays the route's own).
/// The failure also counts toward the identifier's ceiling.
std::optional<unsigned> noter_echec_connexion(Tentatives& t, const std::string& cle, std::string_view adresse,
                                              std::uint64_t maintenant);
/// The owner made the account active again: its identifier's failures are forgotten.
void oublier_echecs_identifiant(Tentatives& t, std::string_view identifiant);

/// Seconds before `adresse` may present another join code or request id; nothing when it may now.
std::optional<unsigned> attente_code(Tentatives& t, std::string_view adresse, std::uint64_t maintenant);
void noter_code_inconnu(Tentatives& t, std::string_view adresse, std::uint64_t maintenant);

}  // namespace zorvel
