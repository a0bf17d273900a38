/*
 * Builds the compiled-in application context: it parses the program's version string into three
 * numbers and fills the package identity and window settings. It then takes the window origin from
 * the editor settings and copies the injected scripts in order. The context keeps only a pointer
 * to the embedded files, so these must outlive it. Any version or origin problem comes back as an
 * error text instead of a context.
 */
#include "shell/configuration.hpp"

#include <charconv>

#include "assets/fichiers_embarques.hpp"
#include "assets/reglages_editeur.hpp"
#include "assets/scripts_injectes.hpp"

namespace zorvel {

namespace {

constexpr std::string_view VERSION_PROGRAMME = "2.2.0";

std::expected<std::uint32_t, std::string> lire_partie(std::string_view partie, std::string_view texte) {
    const auto erreur = [&] { return std::unexpected("version invalide : « " + std::string(texte) + " »"); };
    // An empty part is refused, and so is a leading zero unless the part is a single digit: "0"
    // passes, "01" fails.
    if (partie.empty() || (partie.size() > 1 && partie.front() == '0')) return erreur();
    std::uint32_t valeur = 0;
    const auto [fin, ec] = std::from_chars(partie.data(), partie.data() + partie.size(), valeur);
    if (ec != std::errc{} || fin != partie.data() + partie.size()) return erreur();
    return valeur;
}

}  // namespace

std::expected<VersionSemantique, std::string> lire_version_semantique(std::string_view texte) {
    const auto point1 = texte.find('.');
    // When there is no first dot, point2 is set to npos directly, because npos + 1 wraps to 0 and
    // find would then search from the start. With "2.2.0", point1 is 1 and point2 is 3.
    const auto point2 = point1 == std::string_view::npos ? point1 : texte.find('.', point1 + 1);
    // Fewer than two dots, as in "1.2", is refused before any part is read.
    if (point2 == std::string_view::npos) {
        return std::unexpected("version invalide : « " + std::string(texte) + " »");
    }
    const auto majeure = lire_partie(texte.substr(0, point1), texte);
    const auto mineure = lire_partie(texte.substr(point1 + 1, point2 - point1 - 1), texte);
    const auto correctif = lire_partie(texte.substr(point2 + 1), texte);
    // All three parts are read first and the first failure is returned in order; the message is
    // the same for any part.
    if (!majeure) return std::unexpected(majeure.error());
    if (!mineure) return std::unexpected(mineure.error());
    if (!correctif) return std::unexpected(correctif.error());
    return VersionSemantique{*majeure, *mineure, *correctif};
}

std::string OrigineFenetre::prefixe() const { return schema + "://" + hote + "/"; }

std::string OrigineFenetre::adresse(std::string_view page) const { return prefixe() + std::string(page); }

std::expected<ContexteApplication, std::string> generer_contexte_application(
    const FichiersEmbarques& fichiers) {
    // A bad constant here makes context building fail instead of giving a zero version.
    const auto version = lire_version_semantique(VERSION_PROGRAMME);
    if (!version) return std::unexpected(version.error());

    ContexteApplication contexte;
    contexte.identite = IdentitePaquet{
        .nom_produit = "ZORVEL Farnolt Pro",
        .version = *version,
        .version_texte = std::string(VERSION_PROGRAMME),
        .identifiant = "com.zorvel.farnolt",
        .auteurs = "ZORVEL",
        .description = "ZORVEL Farnolt Pro — Application hors ligne Windows",
        .nom_paquet = "zorvel-farnolt",
    };
    contexte.fenetre = ConfigurationFenetre{
        .label = "main",
        .page = "index.html",
        .titre = "ZORVEL Farnolt Pro",
        .largeur = 1200,
        .hauteur = 800,
        .largeur_min = 360,
        .hauteur_min = 560,
    };
    contexte.origine =
        OrigineFenetre{std::string(reglages::schema_fenetre), std::string(reglages::hote_fenetre)};
    // An empty scheme or host would give prefixes such as "://" that match no real origin, so the
    // context is refused.
    if (contexte.origine.schema.empty() || contexte.origine.hote.empty()) {
        return std::unexpected("origine de la fenêtre absente de la configuration");
    }
    for (const std::string_view script : scripts_injectes()) contexte.scripts_injectes.emplace_back(script);
    // Only the address is kept; the caller's embedded files must stay alive as long as the
    // context.
    contexte.fichiers = &fichiers;
    return contexte;
}

}  // namespace zorvel
