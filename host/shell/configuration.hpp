#pragma once
// The shell configuration compiled into the program: package identity, the one window, its origin and
// the scripts put into every page. Nothing here is read at run time or changeable by the user.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel {

struct FichiersEmbarques;  // assets/fichiers_embarques.hpp

struct VersionSemantique {
    std::uint32_t majeure = 0;
    std::uint32_t mineure = 0;
    std::uint32_t correctif = 0;
};

/// "MAJ.MIN.COR" with decimal parts and no leading zeros (a pre-release or build suffix is refused:
/// the program's version never carries one).
std::expected<VersionSemantique, std::string> lire_version_semantique(std::string_view texte);

struct IdentitePaquet {
    std::string nom_produit;
    VersionSemantique version;
    std::string version_texte;
    std::string identifiant;  ///< also names the web view's data folder and the window class
    std::string auteurs;
    std::string description;
    std::string nom_paquet;
};

struct ConfigurationFenetre {
    std::string label;
    std::string page;  ///< an embedded file, resolved under the window's own origin
    std::string titre;
    int largeur = 0;
    int hauteur = 0;
    int largeur_min = 0;
    int hauteur_min = 0;
};

/// The window's own origin, <schema>://<hote>; the only one the bridge answers.
struct OrigineFenetre {
    std::string schema;
    std::string hote;
    /// "<schema>://<hote>/", the prefix of every address of the origin.
    std::string prefixe() const;
    /// The address of one embedded page under the origin.
    std::string adresse(std::string_view page) const;
};

/// Everything the shell needs to build the application. The embedded files outlive it.
struct ContexteApplication {
    IdentitePaquet identite;
    ConfigurationFenetre fenetre;
    OrigineFenetre origine;
    std::vector<std::string> scripts_injectes;  ///< in injection order, before the page's scripts
    const FichiersEmbarques* fichiers = nullptr;
};

/// Builds the context from the compiled-in configuration and the embedded files.
std::expected<ContexteApplication, std::string> generer_contexte_application(
    const FichiersEmbarques& fichiers);

}  // namespace zorvel
