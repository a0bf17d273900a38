#pragma once
// The front end compiled into the executable: Brotli streams keyed by path, and the resolution that
// turns a requested path into bytes, a content type and, for pages, the content-security policy.
// The value is immutable; any thread may resolve at any time without a lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel {

struct EntreeFichierEmbarque {
    std::string_view cle;        ///< "/" + the path within the build folder, "/" separators
    std::string_view compresse;  ///< one complete Brotli stream of the whole file
};

struct FichiersEmbarques {
    std::vector<EntreeFichierEmbarque> fichiers;  ///< sorted by key, keys unique
    std::vector<std::string> hashes_scripts;      ///< "'sha256-…'" of the three injected scripts
    std::map<std::string, std::vector<std::string>, std::less<>> hashes_pages;
};

/// The table packed at build time from the front-end build folder (empty when it had no files).
const FichiersEmbarques& fichiers_embarques();

/// Largest file a stream may decode to; a longer output counts as damaged. The largest real file
/// (the PDF library with its fonts) is a few megabytes.
inline constexpr std::size_t TAILLE_MAX_DECODEE = 64u * 1024u * 1024u;

/// Decodes `compresse` into a new buffer, at most `taille_max` bytes; nothing for a damaged,
/// truncated or oversized stream.
std::optional<std::vector<std::uint8_t>> decoder_brotli(std::string_view compresse,
                                                        std::size_t taille_max = TAILLE_MAX_DECODEE);

/// The file's bytes for an exact, case-sensitive key, decoded afresh; nothing when the key is absent
/// or its stream is damaged.
std::optional<std::vector<std::uint8_t>> lire_fichier_embarque(const FichiersEmbarques& fichiers,
                                                               std::string_view cle);

struct FichierResolu {
    std::vector<std::uint8_t> octets;
    std::string cle;  ///< the key of the table that answered (the page's, for a path naming no file)
    std::string type_contenu;
    std::optional<std::string> politique;  ///< Content-Security-Policy value, HTML pages only
};

/// A request's path (with or without its leading "/", percent-encoded) to a file, falling back to
/// path + ".html", path + "/index.html" and finally "index.html". Paths that climb with ".." are not
/// refused here: a caller serving the network refuses them before asking.
std::optional<FichierResolu> resoudre_fichier_embarque(const FichiersEmbarques& fichiers,
                                                       std::string_view chemin);

/// The three script hashes followed by the page's own hashes (none for any page of this table).
std::vector<std::string> hashes_politique(const FichiersEmbarques& fichiers, std::string_view cle);

/// The policy sent with a page: the compiled-in directives, then the script sources with the hashes.
std::string politique_securite(const std::vector<std::string>& hashes);

// Exposed for tests: the steps of the resolution.
std::string decoder_pourcent_utf8(std::string_view chemin);
std::string cle_de_chemin(std::string_view chemin);
std::string type_contenu(std::string_view chemin_demande, const std::vector<std::uint8_t>& octets);

}  // namespace zorvel
