#include "files/enregistrement.hpp"

#include "files/assainir.hpp"
#include "files/base64.hpp"
#include "files/ecriture_atomique.hpp"
#include "platform/plateforme.hpp"
#include "texte/utf8.hpp"

namespace zorvel {
namespace {

std::optional<std::filesystem::path> si_utf8(std::optional<std::filesystem::path> dossier) {
    if (dossier && est_utf8_valide(dossier->native())) return dossier;
    return std::nullopt;
}

}  // namespace

std::filesystem::path dossier_base_enregistrement() {
    if (auto utilisateur = si_utf8(plateforme::dossier_utilisateur())) return *utilisateur / "Documents";
    if (auto locales = si_utf8(plateforme::dossier_donnees_locales())) return *locales;
    return plateforme::dossier_temporaire();
}

std::expected<std::optional<std::string>, std::string> enregistrer_fichier_local(
    const std::string& dossier_app, const std::string& nom_fichier, const std::string& contenu_base64,
    bool ouvrir_apres) {
    const std::string nom_dossier = assainir_nom_fichier(dossier_app, "ZORVEL");
    const std::string nom = assainir_nom_fichier(nom_fichier, "document-zorvel.pdf");

    // Decoding comes first so that refused content never leaves a folder or a file behind.
    auto octets = decoder_base64_tolerant(contenu_base64);
    if (!octets) return std::unexpected(octets.error());

    const auto dossier = dossier_base_enregistrement() / nom_dossier;
    std::error_code ec;
    std::filesystem::create_directories(dossier, ec);
    if (ec) return std::unexpected("Création dossier impossible : " + plateforme::texte_erreur_os(ec));

    const auto chemin = dossier / nom;
    const std::string_view texte(reinterpret_cast<const char*>(octets->data()), octets->size());
    if (auto ecrit = ecrire_fichier_atomique(chemin, texte); !ecrit) {
        return std::unexpected("Écriture fichier impossible : " + plateforme::texte_erreur_os(ecrit.error()));
    }

    if (ouvrir_apres) {
        // The absolute form keeps the argument from ever starting with "-" (an option to the opener).
        // Failing to open is not failing to save: the file is there, so the path is still returned.
        (void)plateforme::lancer_detache({"xdg-open", std::filesystem::absolute(chemin, ec).native()});
    }
    return utf8_avec_remplacement(chemin.native());
}

}  // namespace zorvel
