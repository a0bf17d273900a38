#pragma once
// The LAN host's connections: the accept loop, one thread per connection, one request and one reply
// per connection. Sockets only here; parsing and replies are in requete/reponse/routes.

#include <atomic>
#include <cstddef>
#include <memory>

#include "lan/fils_hote.hpp"
#include "lan/http/requete.hpp"
#include "lan/http/routes.hpp"

namespace zorvel {

/// Reads, parses and answers one request on `connexion`, then closes it. A request that cannot be
/// read is closed without a reply.
void traiter_requete_wifi(int connexion, const ContexteHttp& contexte, DelaisLecture delais = {});

/// Body of a connection thread; catches everything so no exception reaches the thread's top.
void fil_connexion_wifi(int connexion, std::shared_ptr<const ContexteHttp> contexte);

/// Body of the accept-loop thread: polls the non-blocking listener while `actif` reads true, then
/// closes the listener (freeing the port) and ends. Connections beyond FILS_CONNEXION_MAX threads
/// are closed at once.
void boucle_acceptation_wifi(int ecoute, std::shared_ptr<const ContexteHttp> contexte,
                             std::shared_ptr<std::atomic<bool>> actif, PresenceFilHote presence);

/// Connections accepted and not yet closed, each served by one thread.
std::size_t fils_connexion_actifs();

}  // namespace zorvel
