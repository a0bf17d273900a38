#pragma once
// The discovery exchange on the local network, as text: the datagram a collaborator's device
// broadcasts, the host's checks and reply, and the device's check of a reply. No socket here, so
// every rule is tested on plain bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lan/etat.hpp"

namespace zorvel {

/// Every discovery datagram starts with these exact bytes (case included).
inline constexpr std::string_view PREFIXE_DECOUVERTE = "ZORVEL_DISCOVER|";
/// UDP port the host's responder listens on.
inline constexpr std::uint16_t PORT_DECOUVERTE = 47821;
inline constexpr std::string_view NOM_STRUCTURE_PAR_DEFAUT = "Mon Entreprise";

/// What a discovery datagram asks for; either part may be empty.
struct DemandeDecouverte {
    std::string paquet;
    std::string code;
};

/// The datagram a device sends: prefix, package id and code, each trimmed, separated by "|".
std::string datagramme_decouverte(std::string_view paquet, std::string_view code);

/// Reads received bytes (UTF-8 with replacement, trimmed); nothing when they are not a discovery
/// datagram. Pieces after the third "|" are ignored.
std::optional<DemandeDecouverte> lire_demande_decouverte(std::string_view octets);

/// The host answers when the package ids match ignoring ASCII case (an empty one matches any) and,
/// when a code is given, an invitation that can still serve holds exactly that code: a used,
/// cancelled or expired code is not confirmed to anyone who asks.
bool demande_pour_cet_hote(const DemandeDecouverte& demande, const InfosDecouverte& infos,
                           std::uint64_t maintenant);

/// `ReponseMaitreWifi`: {"ok":true,"pkg","structure_nom","url_base"}, compact with sorted keys.
std::string construire_reponse_maitre(const InfosDecouverte& infos);

/// The received bytes, trimmed, when they are a usable host answer: a JSON object with `ok` true,
/// an `url_base` "http://<dotted IPv4>:<port>" and, when `paquet_envoye` is not empty, a `pkg` equal
/// to it ignoring ASCII case. Anything else on the port may come from any program on the network and
/// would send the device's credentials to whatever address it names.
std::optional<std::string> lire_reponse_maitre(std::string_view octets, std::string_view paquet_envoye);

/// "http://a.b.c.d:port" with four decimal bytes (no leading zero) and a port from 1 to 65,535.
bool est_url_base_ipv4(std::string_view url);

/// The subnet's broadcast address when `ip` is a LAN address: "192.168.1.23" gives "192.168.1.255";
/// nothing for "127.0.0.1" or a text without ".".
std::optional<std::string> adresse_diffusion_sous_reseau(std::string_view ip);

}  // namespace zorvel
