// libFuzzer target: one request as a peer on the local network could send it, cut into pieces of
// fuzzer-chosen sizes, then the front-end branch it would reach. Checks the layer's promises
// (limits, valid UTF-8, no ".." ever reaching the file lookup) besides the sanitizers' own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "lan/http/requete.hpp"
#include "lan/http/statique.hpp"
#include "texte/utf8.hpp"

namespace {

using namespace zorvel;

void verifier(bool condition) {
    if (!condition) std::abort();
}

bool utf8_valide(const std::string& texte) { return utf8_avec_remplacement(texte) == texte; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    // The first byte chooses the read size (1 to 256 bytes, or 4,096 when 0).
    const std::size_t pas = donnees[0] == 0 ? 4096 : donnees[0];
    const std::string_view octets(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    LecteurRequete lecteur;
    for (std::size_t i = 0; i < octets.size(); i += pas) {
        const auto etat = lecteur.recevoir(octets.substr(i, pas));
        if (etat != LecteurRequete::Etat::tete && etat != LecteurRequete::Etat::corps) break;
    }
    // Ambiguous framing is refused before any body byte is taken.
    if (lecteur.etat() == LecteurRequete::Etat::refus) {
        const auto refusee = lecteur.prendre();
        verifier(refusee.cadrage_ambigu && refusee.corps.empty());
        return 0;
    }
    if (lecteur.terminer() != LecteurRequete::Etat::complete) return 0;
    const auto requete = std::optional<RequeteWifi>(lecteur.prendre());

    verifier(!requete->cadrage_ambigu);
    verifier(requete->longueur <= limites_http::TAILLE_MAX_CORPS);
    verifier(requete->corps.size() <= requete->longueur);
    verifier(utf8_valide(requete->chemin_requete));
    verifier(requete->methode.find_first_of(" \t\r\n") == std::string::npos);
    verifier(utf8_valide(lire_parametre_requete(requete->chaine_requete, "identifiant")));

    SourcesStatiques sources;
    sources.dossier_secours.clear();
    sources.resoudre = [](std::string_view chemin) -> std::optional<FichierStatique> {
        verifier(chemin.find("..") == std::string_view::npos && !chemin.starts_with('/'));
        if (chemin == "index.html") return FichierStatique{"<head></head>", "text/html"};
        return std::nullopt;
    };
    const auto reponse = servir_front_wifi(sources, requete->chemin_requete, requete->methode == "HEAD");
    verifier(reponse.statut == 200 || reponse.statut == 404);
    return 0;
}
