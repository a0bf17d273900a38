#pragma once
// A collaborator's device looking for the owner's host: the discovery broadcast, then HTTP probes of
// the usual hotspot gateways. Every network failure is absorbed into {"ok":false}.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commandes.hpp"
#include "lan/decouverte/message.hpp"

namespace zorvel {

/// Where and how long the search looks. The defaults are the real network's; tests point them at
/// loopback.
struct ParametresDecouverte {
    /// Discovery targets; the subnet broadcast, when known, goes second.
    std::vector<std::string> cibles = {"255.255.255.255", "192.168.43.1", "192.168.137.1", "172.20.10.1",
                                       "192.168.49.1",    "192.168.1.1",  "192.168.0.1",   "127.0.0.1"};
    std::uint16_t port_decouverte = PORT_DECOUVERTE;
    /// One wait for an answer, however many foreign datagrams arrive meanwhile.
    std::chrono::milliseconds attente_reponse = std::chrono::milliseconds(700);
    /// Hotspot gateways (phone tethering, the desktop system's own hotspot) and this computer.
    std::vector<std::string> hotes_sonde = {"192.168.43.1", "192.168.137.1", "172.20.10.1", "127.0.0.1"};
    std::uint16_t port_sonde = 47820;
    std::chrono::milliseconds delai_connexion = std::chrono::milliseconds(300);
    /// Total time for one probe's reply, so a peer trickling bytes cannot stall the search.
    std::chrono::milliseconds delai_lecture = std::chrono::milliseconds(300);
    /// This device's LAN address; empty: `detecter_ipv4_lan`.
    std::function<std::string()> detecter = {};
};

/// Size of the receive buffer for an answer; a longer datagram is cut to it.
inline constexpr std::size_t TAILLE_DATAGRAMME_REPONSE = 1'024;
/// Most bytes kept from one probe's reply; the host's info reply is far smaller.
inline constexpr std::size_t TAILLE_MAX_SONDE = 65'536;

inline constexpr std::string_view REQUETE_SONDE =
    "GET /api/wifi/info HTTP/1.1\r\nHost: local\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view MARQUE_HOTE_PRINCIPAL = "\"mode_principal\":true";
inline constexpr std::string_view AUCUN_HOTE = "{\"ok\":false}";

/// The host's answer as received (trimmed), {"ok":true,"url_base":"http://<probe host>:<port>"} from
/// the probe, or {"ok":false}. Blocks for up to about 3.1 s with the defaults.
std::string decouvrir_maitre_wifi_bloquant(const std::string& paquet, const std::string& code,
                                           const ParametresDecouverte& parametres = {});

/// Registers `decouvrir_maitre_wifi` (arguments `pkg`, `code`) as a job on the blocking pool; only the
/// death of that job is an error, "Découverte interrompue : …".
void enregistrer_commandes_decouverte(TableCommandes& table);

}  // namespace zorvel
