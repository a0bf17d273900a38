#pragma once
// The host's discovery responder: while the host runs, answers each matching discovery datagram on
// UDP 47821 with the host's base address, sent back to the datagram's source. It never answers a
// datagram that does not match.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "lan/decouverte/message.hpp"
#include "lan/etat.hpp"

namespace zorvel {

struct ParametresRepondeur {
    std::uint16_t port = PORT_DECOUVERTE;
    /// Receive timeout: bounds how long the responder outlives a stop.
    std::chrono::milliseconds attente = std::chrono::milliseconds(250);
    /// The host's current LAN address; "127.0.0.1" keeps the stored one. Empty: `detecter_ipv4_lan`.
    std::function<std::string()> detecter = {};
};

/// Datagrams one source address may have answered or checked per second.
inline constexpr unsigned DATAGRAMMES_PAR_SECONDE = 20;

/// Size of the receive buffer; a longer datagram is cut to it.
inline constexpr std::size_t TAILLE_DATAGRAMME_DEMANDE = 512;

/// Binds UDP 0.0.0.0:`port` (close-on-exec, no address reuse) on the calling thread, so the host's
/// status is returned only once discovery listens, then starts the detached responder thread, which
/// counts as a host thread for `attendre_fin_fils_hote`. False, with nothing started, when the port
/// is taken (the host then works without discovery) or the thread cannot start.
bool demarrer_repondeur_wifi(const WifiRuntime& wifi, ParametresRepondeur parametres = {});

}  // namespace zorvel
