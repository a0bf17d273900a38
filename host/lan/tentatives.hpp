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

/// Failed log-ins in a row allowed before a wait.
inline constexpr unsigned ECHECS_AVANT_ATTENTE = 5;
/// The first wait; each further failure doubles it, up to ATTENTE_MAX_MS.
inline constexpr std::uint64_t ATTENTE_INITIALE_MS = 30'000;
inline constexpr std::uint64_t ATTENTE_MAX_MS = 900'000;
/// Unknown join codes or request ids one address may present in FENETRE_CODES_MS.
inline constexpr unsigned CODES_INCONNUS_MAX = 10;
inline constexpr std::uint64_t FENETRE_CODES_MS = 60'000;
/// Identifiers and addresses followed at once; the quietest are forgotten first beyond this.
inline constexpr std::size_t CLES_SUIVIES_MAX = 10'000;

struct Tentatives {
    struct Echecs {
        unsigned consecutifs = 0;
        std::uint64_t attente_ms = 0;     ///< the last wait imposed
        std::uint64_t bloque_jusqua = 0;  ///< no log-in before this time
        std::uint64_t dernier = 0;        ///< time of the last failure
    };
    /// Keyed "identifiant:<identifier>" (trimmed, lower-cased) and "adresse:<peer address>".
    std::unordered_map<std::string, Echecs> connexions;
    /// Per peer address: times of its unknown codes within the last FENETRE_CODES_MS.
    std::unordered_map<std::string, std::deque<std::uint64_t>> codes;
};

/// The text of every 429 reply, for a wait of `secondes`.
std::string texte_trop_de_tentatives(unsigned secondes);

/// The key a log-in name (trimmed, lower-cased) is counted by. Computed before the state lock is
/// taken: a name may be a 4 MiB body's worth of text, hashed whole.
std::string cle_identifiant(std::string_view identifiant);

/// Seconds before the log-in name counted by `cle` (see cle_identifiant) or `adresse` may try to
/// log in again; nothing when they may now.
std::optional<unsigned> attente_connexion(const Tentatives& t, const std::string& cle,
                                          std::string_view adresse, std::uint64_t maintenant);
/// A failed log-in (unknown identifier, wrong PIN or password). From the ECHECS_AVANT_ATTENTE-th
/// failure in a row a wait is imposed, doubling at each further failure; returns the wait in
/// seconds when this failure comes after the threshold was already reached (the reply is then a
/// 429 carrying it), nothing otherwise (the reply stays the route's own).
std::optional<unsigned> noter_echec_connexion(Tentatives& t, const std::string& cle, std::string_view adresse,
                                              std::uint64_t maintenant);
/// A successful log-in clears its identifier's count (not its address's).
void noter_succes_connexion(Tentatives& t, const std::string& cle);

/// Seconds before `adresse` may present another join code or request id; nothing when it may now.
std::optional<unsigned> attente_code(Tentatives& t, std::string_view adresse, std::uint64_t maintenant);
void noter_code_inconnu(Tentatives& t, std::string_view adresse, std::uint64_t maintenant);

}  // namespace zorvel
