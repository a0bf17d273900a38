#pragma once
// The only place that knows the operating system: folders, programs, error texts, randomness, time.
// Windows names are kept where the rest of the system speaks of them (LOCALAPPDATA, USERPROFILE).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvel::plateforme {

// ---- Folders ---------------------------------------------------------------------------------

/// The local application data folder (Windows LOCALAPPDATA): the variable `LOCALAPPDATA` when set,
/// else `$XDG_DATA_HOME`, else `$HOME/.local/share`; nothing when none of them is set.
std::optional<std::filesystem::path> dossier_donnees_locales();

/// The user's folder (Windows USERPROFILE): `USERPROFILE` when set, else `$HOME`; else nothing.
std::optional<std::filesystem::path> dossier_utilisateur();

/// The system's temporary folder.
std::filesystem::path dossier_temporaire();

// ---- Graphics ------------------------------------------------------------------------------

/// Whether the system offers a graphics processor to render with: a DRM render node
/// (`renderD…`) in `dossier_peripheriques`. Without one, OpenGL is a software rasterizer.
bool processeur_graphique_present(const std::filesystem::path& dossier_peripheriques = "/dev/dri");

// ---- Error texts -----------------------------------------------------------------------------

/// "<system message> (os error N)", the form every file and process error is shown in.
std::string texte_erreur_os(int code_errno);

/// Same, for a std::error_code coming from <filesystem>.
std::string texte_erreur_os(const std::error_code& erreur);

// ---- Programs --------------------------------------------------------------------------------
// Always an argument vector, never a shell: nothing in an argument can become a command.

/// Starts `argv[0]` (looked up on PATH) detached; the child is reaped in the background.
/// The error is the system's text when the program cannot start.
std::expected<void, std::string> lancer_detache(const std::vector<std::string>& argv);

struct SortieProgramme {
    int code_sortie = -1;  ///< exit status, or 128 + signal when killed by a signal
    std::string sortie;    ///< standard output
    std::string erreurs;   ///< standard error
};

/// Runs `argv[0]` (looked up on PATH) to its end and captures both outputs.
/// The error is the system's text (with "(os error N)") when the program cannot start.
std::expected<SortieProgramme, std::string> executer(const std::vector<std::string>& argv);

// ---- Network ---------------------------------------------------------------------------------

/// Whether the system has a route out of its own networks: the kernel's route lookup for a global
/// address (a documentation address of IPv4, then of IPv6), made by "connecting" a UDP socket, which
/// sends nothing. False only when both lookups plainly answer that no route exists (network or host
/// unreachable); any other outcome counts as a route. The test substitute answers when one is set.
bool route_vers_l_exterieur();

/// Tests only: replaces the route lookup; an empty function restores the system's.
void remplacer_route_vers_l_exterieur(std::function<bool()> substitut);

// ---- Randomness ------------------------------------------------------------------------------

/// Fills `octets` from the operating system's random source (or the test source when one is set).
void octets_aleatoires(std::span<std::uint8_t> octets);

/// Tests only: replaces the random source; an empty function restores the system's.
void remplacer_source_aleatoire(std::function<void(std::span<std::uint8_t>)> source);

// ---- Memory ----------------------------------------------------------------------------------

/// Hands the heap's free memory back to the system. The allocator keeps what a process freed for
/// its next allocations; a host that held many large records once would otherwise keep that memory
/// for the rest of the session.
void rendre_memoire_libre();

// ---- Clock -----------------------------------------------------------------------------------

/// Milliseconds since 1970-01-01 UTC, from the system clock or the test clock when one is set.
std::int64_t maintenant_ms();

/// Tests only: replaces the clock; an empty function restores the system's.
void remplacer_horloge(std::function<std::int64_t()> horloge);

}  // namespace zorvel::plateforme
