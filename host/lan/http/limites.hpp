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
/// Largest body taken; a larger Content-Length is cut to this (4 MiB). Only a route that needs it
/// (a collaborator's write, once the bearer token is known valid) reads that much.
inline constexpr std::uint64_t TAILLE_MAX_CORPS = 4'194'304;
/// Largest body a route reads from anyone, before any session is known: log-in, reconnection,
/// joining, and a write whose bearer token has not been checked yet. What an honest device sends
/// there is well under 1 KiB; a larger one is refused from its head, none of it read.
inline constexpr std::uint64_t TAILLE_MAX_CORPS_ANONYME = 8 * 1024;
/// Largest body the connection loop reads itself to refuse a guess the counts already refuse; a
/// larger one goes to a worker, so that the one loop thread never parses much for anyone. An honest
/// log-in is well under it.
inline constexpr std::size_t CORPS_MAX_REFUS_BOUCLE = 2 * 1024;
/// Size of each read from the connection.
inline constexpr std::size_t TAILLE_LECTURE = 4'096;
/// Total time allowed for the whole head, then again for the whole body: a peer trickling one byte
/// a second must not hold a thread for ever (slow-read attacks).
inline constexpr std::chrono::milliseconds DELAI_TETE = 5s;
inline constexpr std::chrono::milliseconds DELAI_CORPS = 5s;
/// A body anyone may send (at most TAILLE_MAX_CORPS_ANONYME) has a shorter total time, and must keep
/// a minimum rate once a short grace has passed: an honest device sends those few hundred bytes
/// with its head, while a peer trickling them holds a place of the table for nothing. Below the
/// rate the connection is closed without a reply.
inline constexpr std::chrono::milliseconds DELAI_CORPS_ANONYME = 2s;
inline constexpr std::chrono::milliseconds GRACE_DEBIT_CORPS = 500ms;
inline constexpr std::uint64_t DEBIT_MIN_CORPS_ANONYME = 1024;  ///< bytes a second
/// A reply the peer acknowledges no byte of for this long is abandoned (a peer that stopped
/// reading). Progress is what the peer acknowledged, not what the socket took: once the socket's
/// buffer is full it takes nothing until a third of it has drained, which a phone reading a
/// large club's copy at a few hundred kB/s takes longer than this to do.
inline constexpr std::chrono::milliseconds DELAI_ECRITURE = 5s;
/// A reply's whole time is DELAI_ECRITURE plus its size at this rate: a peer that acknowledges a
/// trickle, just enough to keep its connection alive, is cut once that time is spent.
inline constexpr std::uint64_t DEBIT_MIN_ECRITURE = 32 * 1024;  ///< bytes a second
/// Send buffer asked for each accepted connection (the system doubles it for its own bookkeeping).
/// Left to the system, a socket grows to several megabytes; a reader that acknowledges a trickle
/// then keeps that much of the owner's memory in the kernel, for every connection it holds. This is
/// still many times what a phone on the local network needs in flight to read at full speed.
inline constexpr int TAMPON_ENVOI = 128 * 1024;
/// What superseded generations of the owner's data may keep while slow replies still send them:
/// each one's index of the rows (a pointer a row), and the rows changes let go since. A generation
/// shares every row it has in common with the newer ones, so an honest phone's reply holds little
/// beyond the current data; readers that acknowledge only a trickle, each opened after a change,
/// would hold an index each. Past this, the replies of a superseded generation that are all behind
/// the pace every reply is granted are cut (see the loop's `borner_epinglees`).
inline constexpr std::size_t EPINGLEES_MAX = 128u << 20;
/// Connections one peer address may hold at once; further ones are closed as soon as they are
/// accepted, so one device cannot take the host from the others.
inline constexpr std::size_t CONNEXIONS_PAR_ADRESSE = 16;
/// Connections held at once from all addresses: each holds up to a head and a 4 MiB body. When the
/// table is full, a newcomer from an address below its share takes the place of a connection, in
/// whatever phase, of the address holding the most (see the loop's eviction).
inline constexpr std::size_t CONNEXIONS_MAX = 512;
/// Window over which the loop counts, for each address, the connections that closed before their
/// request was whole, less the requests it made whole: among addresses holding as many places, the
/// one that left the most gives one up first, so that a device whose requests complete is not the
/// one pushed out by peers that hold places idle and reopen them as fast as they close.
inline constexpr std::chrono::milliseconds FENETRE_IMPRODUCTIVES = 10s;
/// Large bodies (past TAILLE_MAX_CORPS_ANONYME) one session may be sending at once: one token used
/// from many connections or addresses cannot make the host hold many megabytes at a time.
inline constexpr std::size_t GROS_CORPS_PAR_SESSION = 1;
/// Threads that answer complete requests. A connection takes none while its request arrives (the
/// connection loop gathers heads and bodies without blocking), so slow peers cannot starve them.
inline constexpr std::size_t FILS_TRAVAIL = 8;
/// Share of the workers one address may hold while another address may be waiting: it takes more
/// only while this many others stay idle, so a device that floods the host leaves room for the rest.
inline constexpr std::size_t PART_FILS_PAR_ADRESSE_DIVISEUR = 4;
/// Bytes read from one connection before the loop serves the others.
inline constexpr std::size_t LECTURE_MAX_PAR_TOUR = 64 * 1024;
/// How often the loop checks the running flag and the connections' deadlines.
inline constexpr std::chrono::milliseconds PAUSE_ATTENTE = 30ms;
/// Accepting pauses this long after an error such as "too many open files".
inline constexpr std::chrono::milliseconds PAUSE_ERREUR = 60ms;
/// How long a start waits for the previous host threads to see the cleared flag and end.
inline constexpr std::chrono::milliseconds ATTENTE_FIN_FILS = 2s;
/// Ports tried after the first one before asking the system for any free port.
inline constexpr unsigned PORTS_ESSAYES = 10;

}  // namespace zorvel::limites_http
