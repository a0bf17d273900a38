#pragma once
// The computer's own LAN IPv4 address, learnt without sending anything: a UDP socket "connected" to
// an outside address only makes the system choose a route, and its local address is that route's.

#include <span>
#include <string>
#include <string_view>

namespace zorvel {

/// Usual gateways of home, phone-tethering and office networks, then a public address.
inline constexpr std::string_view CIBLES_DETECTION_IPV4[] = {
    "192.168.1.1", "192.168.0.1", "192.168.137.1", "192.168.43.1", "10.0.0.1", "172.16.0.1", "8.8.8.8",
};

/// The first local address, over `cibles` in order, that is IPv4 and neither loopback (127.x),
/// 0.0.0.0 nor link-local (169.254.x); "127.0.0.1" when none gives one. Never fails.
std::string detecter_ipv4_lan(std::span<const std::string_view> cibles = CIBLES_DETECTION_IPV4);

}  // namespace zorvel
