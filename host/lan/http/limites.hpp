#pragma once
// Every limit of the LAN host's HTTP layer, in one place. A peer on the local network is not trusted:
// each limit bounds what one connection may cost in time, memory or threads.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zorvel::limites_http {

using namespace std::chrono_literals;

/// Bytes gathered without the blank line that ends the head before the connection is dropped.
inline constexpr std::size_t TAILLE_MAX_TETE = 65'535;
/// Largest body taken; a larger Content-Length is cut to this (4 MiB).
inline constexpr std::uint64_t TAILLE_MAX_CORPS = 4'194'304;
/// Size of each read from the connection.
inline constexpr std::size_t TAILLE_LECTURE = 4'096;
/// Total time allowed for the whole head, then again for the whole body: a peer trickling one byte
/// a second must not hold a thread for ever (slow-read attacks).
inline constexpr std::chrono::milliseconds DELAI_TETE = 5s;
inline constexpr std::chrono::milliseconds DELAI_CORPS = 5s;
/// A write that makes no progress for this long is abandoned (a peer that stopped reading).
inline constexpr std::chrono::milliseconds DELAI_ECRITURE = 5s;
/// Connection threads alive at once; further connections are closed at once, so a flood of peers
/// cannot exhaust the process's threads.
inline constexpr std::size_t FILS_CONNEXION_MAX = 64;
/// Accept-loop pauses: nothing waiting, and any other accept error.
inline constexpr std::chrono::milliseconds PAUSE_ATTENTE = 30ms;
inline constexpr std::chrono::milliseconds PAUSE_ERREUR = 60ms;
/// How long a start waits for the previous host threads to see the cleared flag and end.
inline constexpr std::chrono::milliseconds ATTENTE_FIN_FILS = 2s;
/// Ports tried after the first one before asking the system for any free port.
inline constexpr unsigned PORTS_ESSAYES = 10;

}  // namespace zorvel::limites_http
