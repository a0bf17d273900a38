/*
 * Decodes the embedded Brotli entries and maps a request path to a file, its content type and, for
 * pages, its security policy. resoudre_fichier_embarque percent-decodes the path and normalises
 * each fallback candidate with cle_de_chemin. It reads each candidate through
 * lire_fichier_embarque, which binary-searches the sorted entries and runs decoder_brotli afresh
 * on every hit. The content type comes from the extension first, then from the leading bytes via
 * signature, then from a few more extensions. Nothing decoded is cached, so concurrent calls share
 * only the immutable table.
 */
#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "assets/fichiers_embarques.hpp"
#include "texte/pourcent.hpp"
#include "texte/utf8.hpp"

namespace zorvel {

namespace {

// Each call decodes afresh in steps of this size: nothing decoded is cached or shared.
constexpr std::size_t PAS_DECODAGE = 4096;

// Deleter that destroys the decoder instance on every return path of decoder_brotli.
struct LibererDecodeur {
    void operator()(BrotliDecoderState* etat) const { BrotliDecoderDestroyInstance(etat); }
};

// Content type from the leading bytes, or an empty view when nothing matches. Each check first
// makes sure the buffer holds the offset plus the expected bytes, so short buffers never match.
std::string_view signature(const std::vector<std::uint8_t>& octets) {
    auto commence = [&](std::size_t decalage, std::string_view attendu) {
        return octets.size() >= decalage + attendu.size() &&
               std::memcmp(octets.data() + decalage, attendu.data(), attendu.size()) == 0;
    };
    using namespace std::string_view_literals;
    if (commence(0, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
    if (commence(0, "\0\0\1\0"sv)) return "image/vnd.microsoft.icon";
    if (commence(0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (commence(0, "GIF87a"sv) || commence(0, "GIF89a"sv)) return "image/gif";
    if (commence(0, "RIFF"sv) && commence(8, "WEBP"sv)) return "image/webp";
    // The two-byte prefix is short, so it also requires at least 14 bytes.
    if (commence(0, "BM"sv) && octets.size() >= 14) return "image/bmp";
    if (commence(0, "%PDF-"sv)) return "application/pdf";
    if (commence(0, "wOFF"sv)) return "font/woff";
    if (commence(0, "wOF2"sv)) return "font/woff2";
    if (commence(0, "\0\1\0\0"sv) || commence(0, "OTTO"sv)) return "font/ttf";
    if (commence(4, "ftyp"sv)) return "video/mp4";
    if (commence(0, "PK\3\4"sv)) return "application/zip";
    if (commence(0, "\x1F\x8B"sv)) return "application/gzip";
    if (commence(0, "\0asm"sv)) return "application/wasm";
    return {};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decoder_brotli(std::string_view compresse, std::size_t taille_max) {
    std::unique_ptr<BrotliDecoderState, LibererDecodeur> etat(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!etat) return std::nullopt;
    std::vector<std::uint8_t> sortie;
    // The compressed size, capped by the limit, is only a first guess; the vector still grows past
    // it as output arrives.
    sortie.reserve(std::min(compresse.size(), taille_max));
    std::array<std::uint8_t, PAS_DECODAGE> pas{};
    auto entree = reinterpret_cast<const std::uint8_t*>(compresse.data());
    std::size_t restant_entree = compresse.size();
    for (;;) {
        std::uint8_t* suivant = pas.data();
        std::size_t libre = pas.size();
        auto resultat =
            BrotliDecoderDecompressStream(etat.get(), &restant_entree, &entree, &libre, &suivant, nullptr);
        // The number of bytes this step wrote into the 4,096-byte buffer.
        std::size_t produits = pas.size() - libre;
        // Compares against the room left instead of adding to the current size, so the check
        // cannot overflow. Example: a 10,000-byte output passes a cap of 10000; it fails a cap of
        // 9999 as soon as the total would pass 9999.
        if (produits > taille_max - sortie.size()) return std::nullopt;
        sortie.insert(sortie.end(), pas.data(), pas.data() + produits);
        switch (resultat) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not one clean stream.
                if (restant_entree != 0) return std::nullopt;
                return sortie;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // The step buffer was filled; loop to drain more output from the same input.
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated: all input was given
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint8_t>> lire_fichier_embarque(const FichiersEmbarques& fichiers,
                                                               std::string_view cle) {
    // lower_bound relies on the entries being sorted by key. The equality check rejects the
    // nearest larger key, so lookups are exact and case-sensitive.
    auto trouve =
        std::lower_bound(fichiers.fichiers.begin(), fichiers.fichiers.end(), cle,
                         [](const EntreeFichierEmbarque& e, std::string_view c) { return e.cle < c; });
    if (trouve == fichiers.fichiers.end() || trouve->cle != cle) return std::nullopt;
    return decoder_brotli(trouve->compresse);
}

std::string decoder_pourcent_utf8(std::string_view chemin) {
    // Percent-decodes, then repairs the result into UTF-8. Per the tests, "%FF" becomes the
    // replacement character and a malformed "%4" is kept as it is.
    return utf8_avec_remplacement(decoder_pourcent(chemin, false));
}

// Splits on both slash and backslash, drops empty parts, and joins the rest behind a leading "/".
// Trace for "a\\b.css": the parts "a" and "b.css" give "/a/b.css/", and the trailing slash is then
// removed.
std::string cle_de_chemin(std::string_view chemin) {
    std::string cle = "/";
    std::size_t debut = 0;
    // The loop runs while debut <= size so the part after the last separator is visited too. An
    // empty input gives one empty part and the key "/".
    while (debut <= chemin.size()) {
        std::size_t fin = chemin.find_first_of("/\\", debut);
        if (fin == std::string_view::npos) fin = chemin.size();
        std::string_view partie = chemin.substr(debut, fin - debut);
        // Empty parts (a doubled separator) carry nothing; "." and ".." are written as they come.
        if (!partie.empty()) {
            cle += partie;
            cle += '/';
        }
        debut = fin + 1;
    }
    // Removes the separator added after the last part, leaving a lone "/" untouched.
    if (cle.size() > 1) cle.pop_back();
    return cle;
}

std::string type_contenu(std::string_view chemin_demande, const std::vector<std::uint8_t>& octets) {
    // The extension is everything after the last dot of the whole path, so a dot in a folder name
    // counts. With no dot, the last segment is compared whole; for example "equipe" matches no
    // extension and falls through to the byte check.
    std::size_t point = chemin_demande.rfind('.');
    std::string_view brute;
    if (point != std::string_view::npos) {
        brute = chemin_demande.substr(point + 1);
    } else {
        std::size_t barre = chemin_demande.find_last_of("/\\");
        brute = barre == std::string_view::npos ? chemin_demande : chemin_demande.substr(barre + 1);
    }
    std::string extension(brute);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    if (extension == "css" || extension == "less" || extension == "sass" || extension == "styl")
        return "text/css";
    if (extension == "csv") return "text/csv";
    if (extension == "html") return "text/html";
    if (extension == "js" || extension == "mjs") return "text/javascript";
    if (extension == "json") return "application/json";
    if (extension == "jsonld") return "application/ld+json";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "txt") return "text/plain";
    // Text-like extensions are decided before the bytes are looked at, so a ".txt" holding PNG
    // bytes stays text/plain. For the rest, a recognised signature wins over the extension, and
    // anything unrecognised ends as text/html.
    if (auto reconnu = signature(octets); !reconnu.empty()) return std::string(reconnu);
    if (extension == "ico") return "image/vnd.microsoft.icon";
    if (extension == "mp4") return "video/mp4";
    if (extension == "rtf") return "application/rtf";
    if (extension == "bin") return "application/octet-stream";
    return "text/html";
}

std::vector<std::string> hashes_politique(const FichiersEmbarques& fichiers, std::string_view cle) {
    // Copies the script hashes, then appends the page's own hashes when the key has an entry.
    std::vector<std::string> hashes = fichiers.hashes_scripts;
    if (auto page = fichiers.hashes_pages.find(cle); page != fichiers.hashes_pages.end()) {
        hashes.insert(hashes.end(), page->second.begin(), page->second.end());
    }
    return hashes;
}

std::optional<FichierResolu> resoudre_fichier_embarque(const FichiersEmbarques& fichiers,
                                                       std::string_view chemin) {
    // Only one trailing slash is removed before decoding, so "/aide/" looks up the same keys as
    // "/aide".
    if (chemin.ends_with('/')) chemin.remove_suffix(1);
    std::string p = decoder_pourcent_utf8(chemin);
    // An empty path names the home page directly. One leading slash is stripped so the fallbacks
    // below append to a bare path.
    if (p.empty()) {
        p = "index.html";
    } else if (p.front() == '/') {
        p.erase(0, 1);
    }

    // Candidates in order: the path itself, with ".html", as a folder holding index.html, then the
    // home page. For "/equipe" these are "/equipe", "/equipe.html", "/equipe/index.html" and
    // "/index.html".
    const std::array<std::string, 4> candidats = {cle_de_chemin(p), cle_de_chemin(p + ".html"),
                                                  cle_de_chemin(p + "/index.html"),
                                                  cle_de_chemin("index.html")};
    for (std::size_t i = 0; i < candidats.size(); ++i) {
        const std::string& cle = candidats[i];
        auto octets = lire_fichier_embarque(fichiers, cle);
        // An absent key and a damaged stream both yield nothing, so either one moves on to the
        // next candidate.
        if (!octets) continue;
        FichierResolu resolu;
        // Only keys ending in ".html" get the UTF-8 repair and a policy. The last three candidates
        // always end so, which is why every fallback answer carries a policy.
        if (cle.ends_with(".html")) {
            // Pages go out as valid UTF-8; no nonce placeholder exists in them to replace.
            std::string texte = utf8_avec_remplacement(
                std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size()));
            octets->assign(texte.begin(), texte.end());
            resolu.politique = politique_securite(hashes_politique(fichiers, cle));
        }
        // The last fallback answers a path that names no file with the page itself; typed after the
        // requested extension (".css", ".svg"), the browser would refuse to show it.
        const bool repli_page = i == candidats.size() - 1;
        resolu.type_contenu = repli_page ? "text/html" : type_contenu(p, *octets);
        resolu.octets = std::move(*octets);
        resolu.cle = cle;
        return resolu;
    }
    // Reached only when even "/index.html" is absent or damaged.
    return std::nullopt;
}

}  // namespace zorvel
