#pragma once
// The harness's small HTTP/1.1 reader and writer. Test-only and loopback-only, but it still refuses
// what a careless server would guess at: ambiguous framing, oversized heads and bodies, foreign
// origins and host names (a page on another site, or a rebound DNS name, must not reach the commands).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::harnais {

inline constexpr std::size_t TAILLE_MAX_TETE = 65'536;
inline constexpr std::size_t TAILLE_MAX_CORPS = 64u * 1024u * 1024u;  // a saved PDF travels in Base64
inline constexpr int DELAI_LECTURE_MS = 5'000;

struct Requete {
    std::string methode;
    std::string chemin;  ///< the target without its query or fragment, still percent-encoded
    std::map<std::string, std::string> entetes;  ///< names lower-cased
    std::size_t longueur_corps = 0;
    std::string corps;
};

struct Refus {
    int statut;
    std::string raison;
};

/// Parses a request head (request line and header lines, without the blank line).
std::expected<Requete, Refus> analyser_tete(std::string_view tete);

/// True for "http://127.0.0.1[:port]" and "http://localhost[:port]".
bool origine_locale(std::string_view origine);

/// True when the Host header names this listener by its loopback name.
bool hote_local(std::string_view hote, std::uint16_t port);

struct Reponse {
    int statut = 200;
    std::string type_contenu = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> entetes;
    std::string corps;
};

/// The reply's bytes; a HEAD reply keeps its Content-Length but sends no body.
std::string ecrire_reponse(const Reponse& reponse, bool sans_corps);

}  // namespace zorvel::harnais
