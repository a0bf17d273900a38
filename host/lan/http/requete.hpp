#pragma once
// Reading one HTTP/1.1 request of the LAN host.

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
    /// If-None-Match as sent (a version the device already holds), "" when none or too long to be
    /// one of this host's tags.
    std::string etiquette_connue;
    std::uint64_t longueur = 0;  ///< Content-Length, at most TAILLE_MAX_CORPS
    /// Content-Length as announced, before the cut: a route's limit is applied to it, so that a body
    /// too large is refused as such and never read cut short into something else.
    std::uint64_t longueur_annoncee = 0;
    std::string corps;         ///< the body's bytes, at most `longueur`
    std::string adresse_pair;  ///< the peer's IPv4 address, dotted ("" when unknown)
    /// Two Content-Length headers that differ, or any Transfer-Encoding: where the body ends is
    /// ambiguous (how requests are smuggled past a proxy), so the request is refused.
    bool cadrage_ambigu = false;
};

using Echeance = std::chrono::steady_clock::time_point;

/// The total time given to the head and, once it is complete, to the body: a body anyone may send
/// has the shorter `corps_anonyme`, and past `grace` must arrive at `debit_min` bytes a second.
struct DelaisLecture {
    std::chrono::milliseconds tete = limites_http::DELAI_TETE;
    std::chrono::milliseconds corps = limites_http::DELAI_CORPS;
    std::chrono::milliseconds corps_anonyme = limites_http::DELAI_CORPS_ANONYME;
    std::chrono::milliseconds grace = limites_http::GRACE_DEBIT_CORPS;
    std::uint64_t debit_min = limites_http::DEBIT_MIN_CORPS_ANONYME;
};

/// Gathers one request from bytes as they arrive, in pieces of any size. It reads from no socket,
/// so unit tests and the fuzzer feed it raw bytes; the connection loop feeds it what it receives and
/// keeps the deadlines.
class LecteurRequete {
public:
    enum class Etat {
        tete,      ///< the head is not complete yet
        tete_lue,  ///< (arret_apres_tete) the head is read: call lire_corps or sans_corps
        corps,     ///< the head is read, the body is not complete yet
        complete,  ///< the request can be taken
        abandon,   ///< the request cannot be read: close without a reply
        refus      ///< the head says the body's end is ambiguous: 400, then close (REPONSE_CADRAGE_AMBIGU)
    };

    /// `arret_apres_tete`: stop once the head is read (Etat::tete_lue), so that the caller decides
    /// from it whether the body is read at all; otherwise the body follows at once.
    explicit LecteurRequete(bool arret_apres_tete = false) : arret_apres_tete_(arret_apres_tete) {}

    /// Appends `octets`. The head must end (CR LF CR LF) before more than TAILLE_MAX_TETE bytes are
    /// gathered without it; a request line of fewer than two words abandons the request; bytes after
    /// the body are ignored.
    Etat recevoir(std::string_view octets);
    /// The peer sent nothing more (it closed its side, or the body's deadline passed): a request
    /// still missing body bytes goes on with what arrived; one without a whole head is abandoned.
    Etat terminer();
    Etat etat() const { return etat_; }
    /// After Etat::tete_lue: the head's fields (no body yet).
    const RequeteWifi& tete() const { return requete_; }
    /// After Etat::tete_lue: read the body, starting with the bytes that came with the head.
    Etat lire_corps();
    /// After Etat::tete_lue: the body is not read; the request is complete with an empty one.
    Etat sans_corps();
    /// The request, once complete.
    RequeteWifi prendre() { return std::move(requete_); }

private:
    bool arret_apres_tete_ = false;
    Etat etat_ = Etat::tete;
    std::string tampon_;  ///< the head's bytes until its blank line is found, then what followed it
    RequeteWifi requete_;
};

inline constexpr std::string_view TEXTE_CADRAGE_AMBIGU =
    "Requête refusée : la longueur du corps est ambiguë (Content-Length différents ou Transfer-Encoding).";

/// The head's fields, from the head's bytes (up to and including the blank line). Nothing for a
/// request line of fewer than two words.
std::optional<RequeteWifi> analyser_tete_requete(std::string_view tete);

/// Content-Length as announced: optional "+", one or more digits and nothing else, at most 64 bits,
/// else 0.
std::uint64_t lire_longueur_annoncee(std::string_view valeur);
/// The same, cut to TAILLE_MAX_CORPS: what this host ever reads.
std::uint64_t lire_longueur_contenu(std::string_view valeur);

/// Percent-decoding of a path or query value: "%hh" gives one byte, a "%" without two hexadecimal
/// digits stays, "+" gives a space; the bytes are then read as UTF-8, invalid sequences becoming U+FFFD.
std::string decoder_composant_url(std::string_view texte);

/// The first parameter named exactly `nom` in `chaine_requete`, decoded; "" when absent.
std::string lire_parametre_requete(std::string_view chaine_requete, std::string_view nom);

}  // namespace zorvel
