/*
 * Finds the machine's LAN IPv4 address by asking the system which local address it would route
 * from toward each target in turn. A UDP socket is bound to any address, connected to the target
 * on port 80, and its chosen local address is read back with getsockname; connecting a datagram
 * socket sends nothing. Loopback, unspecified and link-local results are skipped, and the first
 * usable one is returned as dotted text.
 */
#include "lan/adresse.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>

namespace zorvel {

namespace {

constexpr std::uint16_t PORT_ROUTE = 80;

std::optional<in_addr> adresse_locale_vers(std::string_view cible) {
    sockaddr_in distante{};
    distante.sin_family = AF_INET;
    distante.sin_port = htons(PORT_ROUTE);
    // inet_pton returns 1 only for a dotted IPv4 literal, so a host name or malformed target is
    // skipped with no name lookup.
    if (::inet_pton(AF_INET, std::string(cible).c_str(), &distante.sin_addr) != 1) return std::nullopt;

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in locale{};
    locale.sin_family = AF_INET;
    locale.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t taille = sizeof locale;
    std::optional<in_addr> resultat;
    // Each step must succeed in order; the socket is closed on every path once it is open, and any
    // failure leaves the result empty.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&locale), sizeof locale) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&distante), sizeof distante) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&locale), &taille) == 0 && locale.sin_family == AF_INET)
        resultat = locale.sin_addr;
    ::close(fd);
    return resultat;
}

bool est_utilisable(in_addr adresse) {
    const std::uint32_t a = ntohl(adresse.s_addr);
    if ((a >> 24) == 127) return false;     // loopback
    if (a == 0) return false;               // unspecified
    if ((a >> 16) == 0xA9FE) return false;  // 169.254/16, link-local: no DHCP lease
    return true;
}

}  // namespace

std::string detecter_ipv4_lan(std::span<const std::string_view> cibles) {
    for (const auto cible : cibles) {
        const auto adresse = adresse_locale_vers(cible);
        if (!adresse || !est_utilisable(*adresse)) continue;
        std::array<char, INET_ADDRSTRLEN> texte{};
        if (::inet_ntop(AF_INET, &*adresse, texte.data(), texte.size())) return texte.data();
    }
    // Also the result for an empty span of targets.
    return "127.0.0.1";
}

}  // namespace zorvel
