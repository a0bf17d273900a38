#pragma once
// Small UDP and `ip` helpers for the discovery tests, which run inside their own network namespace.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/plateforme.hpp"

namespace zorvel::essais {

/// Runs `ip` with `arguments`; the test fails with its error output when it does not succeed.
inline void ip(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "ip");
    const auto sortie = plateforme::executer(arguments);
    std::string ligne;
    for (const auto& a : arguments) ligne += a + " ";
    ASSERT_TRUE(sortie) << ligne << sortie.error();
    ASSERT_EQ(sortie->code_sortie, 0) << ligne << sortie->erreurs;
}

/// Waits until interface `nom` of this thread's namespace is operationally up. The kernel applies
/// carrier changes in batches up to a second apart, and a link not yet up drops what it is given.
inline bool attendre_interface_active(const char* nom, std::chrono::milliseconds delai) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto fin = std::chrono::steady_clock::now() + delai;
    bool active = false;
    while (!active && std::chrono::steady_clock::now() < fin) {
        ifreq demande{};
        std::strncpy(demande.ifr_name, nom, IFNAMSIZ - 1);
        active = ::ioctl(fd, SIOCGIFFLAGS, &demande) == 0 && (demande.ifr_flags & IFF_RUNNING) != 0;
        if (!active) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return active;
}

/// A UDP socket bound to `adresse`:`port` (0: any port).
class SocketUdp {
public:
    explicit SocketUdp(std::uint16_t port = 0, const char* adresse = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, adresse, &a.sin_addr);
        lie_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~SocketUdp() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketUdp(const SocketUdp&) = delete;
    SocketUdp& operator=(const SocketUdp&) = delete;

    bool lie() const { return lie_; }
    int fd() const { return fd_; }
    std::uint16_t port() const {
        sockaddr_in a{};
        socklen_t t = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &t);
        return ntohs(a.sin_port);
    }

    void envoyer(std::string_view octets, std::uint16_t port, const char* adresse = "127.0.0.1") const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, adresse, &a.sin_addr);
        ::sendto(fd_, octets.data(), octets.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

    /// One datagram and its source, or nothing when `delai` passed first.
    std::optional<std::pair<std::string, sockaddr_in>> recevoir(std::chrono::milliseconds delai) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(delai.count())) <= 0) return std::nullopt;
        char tampon[2048];
        sockaddr_in source{};
        socklen_t t = sizeof source;
        const ssize_t n = ::recvfrom(fd_, tampon, sizeof tampon, 0, reinterpret_cast<sockaddr*>(&source), &t);
        if (n < 0) return std::nullopt;
        return std::pair{std::string(tampon, static_cast<std::size_t>(n)), source};
    }

private:
    int fd_ = -1;
    bool lie_ = false;
};

/// The receive timeout set on this process's UDP socket bound to `port` (one another component
/// opened), read from the socket itself; nothing when no such socket is open.
inline std::optional<std::chrono::milliseconds> attente_reception_udp(std::uint16_t port) {
    for (const auto& entree : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entree.path().filename().c_str());
        int type = 0;
        socklen_t taille = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &taille) != 0 || type != SOCK_DGRAM) continue;
        sockaddr_in a{};
        taille = sizeof a;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &taille) != 0 || a.sin_family != AF_INET ||
            ntohs(a.sin_port) != port)
            continue;
        timeval delai{};
        taille = sizeof delai;
        if (::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, &taille) != 0) continue;
        return std::chrono::milliseconds(delai.tv_sec * 1000 + delai.tv_usec / 1000);
    }
    return std::nullopt;
}

}  // namespace zorvel::essais
