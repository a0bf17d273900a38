#pragma once
// A raw TCP client on loopback for the host's network tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvel::essais {

class ClientTcp {
public:
    /// Connects to 127.0.0.1:`port`, from the loopback address `source` (any 127.x is this machine's
    /// in the namespace): a second address is a second peer for the host. `tampon_reception`: a
    /// receive buffer of about that size (0: the system's), so that a peer that does not read
    /// acknowledges little.
    explicit ClientTcp(std::uint16_t port, const char* source = nullptr, int tampon_reception = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (tampon_reception > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &tampon_reception, sizeof tampon_reception);
        if (source) {
            sockaddr_in locale{};
            locale.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &locale.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&locale), sizeof locale);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connecte_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~ClientTcp() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClientTcp(const ClientTcp&) = delete;
    ClientTcp& operator=(const ClientTcp&) = delete;
    ClientTcp(ClientTcp&& autre) noexcept : fd_(autre.fd_), connecte_(autre.connecte_) { autre.fd_ = -1; }

    bool connecte() const { return connecte_; }
    int fd() const { return fd_; }

    bool envoyer(std::string_view octets) {
        return ::send(fd_, octets.data(), octets.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(octets.size());
    }

    /// Everything until the host closes, or what arrived when `delai` passed (then `ferme` is false).
    std::string lire_tout(std::chrono::milliseconds delai = std::chrono::seconds(10)) {
        std::string recu;
        const auto fin = std::chrono::steady_clock::now() + delai;
        ferme = false;
        for (;;) {
            const auto reste =
                std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
            if (reste.count() <= 0) return recu;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(reste.count())) <= 0) return recu;
            char tampon[65536];
            const ssize_t n = ::recv(fd_, tampon, sizeof tampon, 0);
            if (n <= 0) {
                ferme = true;
                return recu;
            }
            recu.append(tampon, static_cast<std::size_t>(n));
        }
    }

    bool ferme = false;

private:
    int fd_ = -1;
    bool connecte_ = false;
};

/// One whole exchange: sends `requete`, returns the whole reply.
inline std::string echanger(std::uint16_t port, std::string_view requete, const char* source = nullptr) {
    ClientTcp c(port, source);
    if (!c.connecte() || !c.envoyer(requete)) return {};
    return c.lire_tout();
}

}  // namespace zorvel::essais
