/*
 * Downloads a Windows installer with the system's curl, checks it and starts it.
 * telecharger_et_lancer_maj_exe drives the whole path. It checks the address and digest, makes the
 * updates folder and has curl write to a name ending in kSuffixeTelechargement. It then checks
 * size, the "MZ" start and SHA-256, and only then renames the file to its ".exe" name and launches
 * it. The launch uses the function set by remplacer_lanceur_installeur when one is held, with both
 * sides under verrou_lanceur.
 */
#include "updates/installeur.hpp"

#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "crypto/empreintes.hpp"
#include "files/assainir.hpp"
#include "files/editeur.hpp"
#include "platform/plateforme.hpp"
#include "texte/utf8.hpp"

namespace zorvel {
namespace {

constexpr std::size_t kTailleMinimale = 1024;
constexpr const char* kSuffixeTelechargement = ".telechargement";

std::mutex verrou_lanceur;
// Empty unless a test installed one; it is read and written only while verrou_lanceur is held.
LanceurInstalleur lanceur_test;

std::expected<void, std::string> lancer_installeur(const std::filesystem::path& chemin) {
    {
        std::lock_guard verrou(verrou_lanceur);
        // The call runs with the lock held, so a concurrent replacement waits until it returns.
        if (lanceur_test) return lanceur_test(chemin);
    }
    // The path holds a "/", so it is run as is, never looked up on PATH. On Linux a Windows
    // installer cannot start: the system's refusal is reported and the file kept.
    return plateforme::lancer_detache({chemin.native()});
}

void supprimer(const std::filesystem::path& chemin) {
    std::error_code ignore;
    std::filesystem::remove(chemin, ignore);
}

std::expected<std::string, std::string> lire_tout(const std::filesystem::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return std::unexpected(plateforme::texte_erreur_os(errno));
    std::string octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return std::unexpected(plateforme::texte_erreur_os(errno));
    return octets;
}

}  // namespace

bool url_installeur_autorisee(std::string_view url) {
    const std::string hote = hote_editeur();
    return url.starts_with("https://www." + hote + "/") || url.starts_with("https://" + hote + "/");
}

std::optional<std::string> normaliser_empreinte(std::string_view sha256_attendu) {
    // Only the ends are trimmed and only A to Z are lowered. The length test counts bytes, so "
    // ABC…\t\n" holding 64 hex letters passes as its lower-case form.
    std::string empreinte(rogner_espaces_unicode(sha256_attendu));
    for (char& c : empreinte) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (empreinte.size() != 64) return std::nullopt;
    return empreinte;
}

namespace {

/// The updates folder: "ZORVEL/updates" under the local data folder, else under the temporary folder.
std::filesystem::path dossier_mises_a_jour() {
    auto base = plateforme::dossier_donnees_locales();
    // A missing local data folder, or one whose path is not valid UTF-8, sends the download to the
    // temporary folder instead.
    if (!base || !est_utf8_valide(base->native())) base = plateforme::dossier_temporaire();
    return *base / "ZORVEL" / "updates";
}

}  // namespace

std::string nom_installeur(std::string_view nom_fichier) {
    std::string nom = assainir_nom_fichier(nom_fichier, "zorvel-update-setup.exe");
    std::string minuscules = nom;
    for (char& c : minuscules) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The test runs on a lower-cased copy, so "Setup.EXE" keeps its case and gains nothing, while
    // "setup" becomes "setup.exe".
    if (!minuscules.ends_with(".exe")) nom += ".exe";
    return nom;
}

namespace {

/// Exactly the arguments curl is started with to write the body of `url` to `destination`.
std::vector<std::string> arguments_curl_installeur(const std::filesystem::path& destination,
                                                   const std::string& url) {
    // "--globoff": "[1-25]" or "{a,b}" in an address is text, never a pattern that fans out into many
    // downloads.
    return {"curl",       "--globoff",          "--fail", "--silent",     "--show-error",
            "--location", "--max-time",         "180",    "--user-agent", "ZORVEL-App/2.1",
            "-o",         destination.native(), url};
}

}  // namespace

void remplacer_lanceur_installeur(LanceurInstalleur lanceur) {
    std::lock_guard verrou(verrou_lanceur);
    lanceur_test = std::move(lanceur);
}

std::expected<std::optional<std::string>, std::string> telecharger_et_lancer_maj_exe(
    const std::string& url, const std::string& nom_fichier, const std::string& sha256_attendu) {
    // Both checks come before any folder is made or any process started.
    if (!url_installeur_autorisee(url)) {
        return std::unexpected(std::string("Destination de téléchargement non autorisée (UNI-33)."));
    }
    const auto attendu = normaliser_empreinte(sha256_attendu);
    if (!attendu) return std::unexpected(std::string("Empreinte SHA-256 attendue invalide."));

    const auto dossier = dossier_mises_a_jour();
    std::error_code ec;
    std::filesystem::create_directories(dossier, ec);
    if (ec) return std::unexpected("Dossier updates inaccessible : " + plateforme::texte_erreur_os(ec));

    const auto chemin = dossier / nom_installeur(nom_fichier);
    // curl writes beside the final name; only a verified file ever stands under a ".exe" name.
    auto telechargement = chemin;
    telechargement += kSuffixeTelechargement;
    // Clearing both names first means a failed run leaves neither an earlier installer nor a
    // partial download behind.
    supprimer(chemin);
    supprimer(telechargement);

    const auto curl = plateforme::executer(arguments_curl_installeur(telechargement, url));
    if (!curl) return std::unexpected("Téléchargement impossible : " + curl.error());
    // curl started but failed. With --fail, an HTTP error status such as 404 also ends here, not
    // only a network failure.
    if (curl->code_sortie != 0) {
        supprimer(telechargement);
        return std::unexpected(std::string("Téléchargement interrompu. Appuyez sur Réessayer."));
    }

    const auto octets = lire_tout(telechargement);
    if (!octets) return std::unexpected("Lecture du fichier impossible : " + octets.error());

    // A Windows executable begins with "MZ", so a zip archive starting with "PK" is refused before
    // any digest is computed.
    if (octets->size() < kTailleMinimale || !octets->starts_with("MZ")) {
        supprimer(telechargement);
        return std::unexpected(
            std::string("Installeur invalide supprimé automatiquement. Vos données sont intactes."));
    }
    const std::string empreinte = sha256_hex(*octets);
    // empreinte is the digest of the bytes actually read. The expected value is already
    // lower-case, so a digest given in upper case still matches.
    if (!secrets_egaux(empreinte, *attendu)) {
        supprimer(telechargement);
        return std::unexpected(std::string(
            "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."));
    }

    std::filesystem::rename(telechargement, chemin, ec);
    if (ec) {
        supprimer(telechargement);
        return std::unexpected("Dossier updates inaccessible : " + plateforme::texte_erreur_os(ec));
    }
    // If the launch fails, the renamed installer stays in place and the system's text is returned.
    if (auto lance = lancer_installeur(chemin); !lance) {
        return std::unexpected("Ouverture de l'installeur impossible : " + lance.error());
    }

    const nlohmann::json resultat = {
        {"message", "Installeur Windows vérifié (SHA-256 conforme) et lancé."},
        {"ok", true},
        {"path", utf8_avec_remplacement(chemin.native())},
        {"sha256", empreinte},
    };
    // The replace handler turns bytes that are still not UTF-8 into U+FFFD instead of throwing.
    return resultat.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zorvel
