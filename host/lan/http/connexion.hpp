#pragma once
// The LAN host's connections. One waiting loop (epoll) accepts them and gathers each request's head
// and body without blocking, under the total deadlines and size limits; only a complete request goes
// to one of a few worker threads, which builds the reply (an API route under the state lock); the
// loop writes the reply without blocking, keeps the connection until the peer has acknowledged it
// (or its time is up, when it is reset), and closes. One request per connection.
//
// So a peer that trickles its head, or opens connections it never uses, holds a few bytes of the
// loop and no thread; and one address holds at most CONNEXIONS_PAR_ADRESSE connections at once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "lan/fils_hote.hpp"
#include "lan/http/limites.hpp"
#include "lan/http/requete.hpp"
#include "lan/http/routes.hpp"

namespace zorvel {

struct ParametresConnexions {
    DelaisLecture delais;
    /// A reply whose peer acknowledges nothing for this long is abandoned (a peer that stopped
    /// reading); its whole time is this plus its size at `debit_min_ecriture` bytes a second.
    std::chrono::milliseconds delai_ecriture = limites_http::DELAI_ECRITURE;
    std::uint64_t debit_min_ecriture = limites_http::DEBIT_MIN_ECRITURE;
    /// SO_SNDBUF asked for each accepted connection (0: the system's own).
    int tampon_envoi = limites_http::TAMPON_ENVOI;
    /// Bytes that superseded generations held by replies may keep (see EPINGLEES_MAX).
    std::size_t epinglees_max = limites_http::EPINGLEES_MAX;
    std::size_t par_adresse = limites_http::CONNEXIONS_PAR_ADRESSE;
    std::size_t maximum = limites_http::CONNEXIONS_MAX;
    /// Span over which each address's dropped and whole requests are counted (see its use).
    std::chrono::milliseconds fenetre_improductives = limites_http::FENETRE_IMPRODUCTIVES;
    std::size_t fils_travail = limites_http::FILS_TRAVAIL;
};

/// Starts the workers and the loop thread on the non-blocking listener `ecoute`, which the loop then
/// owns. The loop serves while `actif` reads true; then it closes the listener (freeing the port) and
/// releases `presence`, finishes the replies already being built, and ends with its workers.
/// An error text when a thread cannot be started: nothing is left running and the listener is
/// still the caller's.
std::expected<void, std::string> lancer_connexions_wifi(int ecoute,
                                                        std::shared_ptr<const ContexteHttp> contexte,
                                                        std::shared_ptr<std::atomic<bool>> actif,
                                                        PresenceFilHote presence,
                                                        ParametresConnexions parametres = {});

/// Connections accepted and not yet closed, over every running loop.
std::size_t connexions_ouvertes();

/// Bytes that superseded generations of the owner's data held by replies keep (their indexes and
/// the rows changes let go since), as last counted by a running loop.
std::size_t octets_epingles();

}  // namespace zorvel
