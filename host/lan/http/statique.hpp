#pragma once
// Serving the front end to collaborators' browsers: the page, marked with the host's meta tag so the
// front end starts as a collaborator, and every other file by path. No lock, no host state.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lan/http/reponse.hpp"

namespace zorvel {

struct FichierStatique {
    FichierStatique(std::string octets_lus, std::string type)
        : octets(std::make_shared<const std::string>(std::move(octets_lus))), type_contenu(std::move(type)) {}
    FichierStatique(std::shared_ptr<const std::string> octets_partages, std::string type)
        : octets(std::move(octets_partages)), type_contenu(std::move(type)) {}

    /// Shared by every reply that sends the file: readers however slow hold one copy of it between
    /// them, not one each.
    std::shared_ptr<const std::string> octets;
    std::string type_contenu;
};

/// Relative path ("assets/index-x.js", "index.html") to a file of the embedded front end, or nothing.
using ResolveurStatique = std::function<std::optional<FichierStatique>(std::string_view chemin)>;

struct SourcesStatiques {
    ResolveurStatique resoudre;
    /// Read when the resolver has no answer: the front end's build folder during development.
    std::filesystem::path dossier_secours = "../dist";
};

inline constexpr std::string_view META_HOTE_WIFI = R"(<meta name="zorvel-wifi-host" content="1" />)";

/// The tag right before the first "</head>", or in front of the whole page when it has none.
std::string injecter_meta_hote_wifi(std::string page);

/// Content type of a file of the fallback folder, by the end of its name.
std::string_view type_contenu_secours(std::string_view chemin);

/// A file the front-end build names after its content: "/assets/<name>-<8-character hash>.<ext>".
bool est_fichier_a_empreinte(std::string_view chemin_requete);

/// The reply to a GET or HEAD of `chemin_requete` (already decoded).
ReponseWifi servir_front_wifi(const SourcesStatiques& sources, std::string_view chemin_requete,
                              bool tete_seule);

}  // namespace zorvel
