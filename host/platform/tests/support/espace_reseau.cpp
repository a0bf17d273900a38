// Linked into a test executable, moves its process into a network namespace of its own before main()
// starts any thread, so that every socket of the tests (the LAN ports, the discovery port, broadcasts
// and probes) lives on a private loopback and never reaches the machine's network. Threads and child
// processes started later inherit the namespace. Built as an object library: a static library would
// drop this file, since nothing refers to it.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool activer_boucle_locale() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq demande{};
    std::strncpy(demande.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &demande) == 0;
    demande.ifr_flags = static_cast<short>(demande.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &demande) == 0;
    ::close(fd);
    return ok;
}

const bool g_espace_pret = [] {
    if (::unshare(CLONE_NEWNET) != 0 || !activer_boucle_locale()) {
        std::fprintf(stderr,
                     "espace réseau privé impossible (%s) : ces tests ouvrent les ports du réseau local et y "
                     "diffusent\n",
                     std::strerror(errno));
        std::exit(1);
    }
    return true;
}();

}  // namespace
