#pragma once
// Reading one HTTP/1.1 request of the LAN host. The parser reads from a byte source, not a socket,
// so unit tests and the fuzzer feed it raw bytes; the socket source lives in connexion.cpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lan/http/limites.hpp"

namespace zorvel {

/// One request as parsed; one per connection.
struct RequeteWifi {
    std::string methode;         ///< first word of the request line, exactly as sent
    std::string chemin_requete;  ///< the target before its first "?", percent-decoded
    std::string chaine_requete;  ///< the target after its first "?", not decoded
    std::string jeton_porteur;   ///< bearer token of the Authorization header, "" when none
    std::uint64_t longueur = 0;  ///< Content-Length, at most TAILLE_MAX_CORPS
    std::string corps;           ///< the body's bytes, at most `longueur`
};

using Echeance = std::chrono::steady_clock::time_point;

/// Where the request's bytes come from.
class SourceOctets {
public:
    virtual ~SourceOctets() = default;
    /// Up to `taille` bytes, waiting no later than `echeance`; 0 when the peer closed, on an error
    /// or once the deadline has passed.
    virtual std::size_t lire(char* tampon, std::size_t taille, Echeance echeance) = 0;
};

/// The total time given to the head and, once it is complete, to the body.
struct DelaisLecture {
    std::chrono::milliseconds tete = limites_http::DELAI_TETE;
    std::chrono::milliseconds corps = limites_http::DELAI_CORPS;
};

/// Reads and parses one request. Nothing when the request cannot be read: no complete head in
/// time, more than TAILLE_MAX_TETE bytes without the blank line, the peer gone, or a request line
/// of fewer than two words; the caller then closes without a reply. A body that ends early (peer
/// closed or deadline) leaves the request with what arrived.
std::optional<RequeteWifi> lire_requete_wifi(SourceOctets& source, DelaisLecture delais = {});

/// The head's fields, from the head's bytes (up to and including the blank line). Nothing for a
/// request line of fewer than two words.
std::optional<RequeteWifi> analyser_tete_requete(std::string_view tete);

/// Content-Length as this host reads it: optional "+", one or more digits and nothing else, at most
/// 64 bits, else 0; then cut to TAILLE_MAX_CORPS.
std::uint64_t lire_longueur_contenu(std::string_view valeur);

/// Percent-decoding of a path or query value: "%hh" gives one byte, a "%" without two hexadecimal
/// digits stays, "+" gives a space; the bytes are then read as UTF-8, invalid sequences becoming U+FFFD.
std::string decoder_composant_url(std::string_view texte);

/// The first parameter named exactly `nom` in `chaine_requete`, decoded; "" when absent.
std::string lire_parametre_requete(std::string_view chaine_requete, std::string_view nom);

/// The current time (platform clock) as ISO 8601 UTC with milliseconds, e.g. 2026-03-07T09:05:01.042Z.
std::string horodatage_iso_utc();

}  // namespace zorvel
