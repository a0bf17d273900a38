#include "shell/navigation.hpp"

namespace zorvel {

namespace {

bool commence_par(std::string_view texte, std::string_view prefixe) {
    return texte.substr(0, prefixe.size()) == prefixe;
}

/// Frames may hold the page's own generated content (a PDF preview from a blob, a srcdoc sheet); the
/// page's content-security policy already keeps them off other origins.
bool est_contenu_local(std::string_view adresse) {
    return adresse == "about:blank" || adresse == "about:srcdoc" || commence_par(adresse, "blob:") ||
           commence_par(adresse, "data:");
}

bool est_lien_web(std::string_view adresse) {
    return commence_par(adresse, "https://") || commence_par(adresse, "http://") ||
           commence_par(adresse, "whatsapp:");
}

}  // namespace

bool est_adresse_application(const OrigineFenetre& origine, std::string_view adresse) {
    // The prefix ends with "/", so "zorvel://app.autre/" or "zorvel://app@autre/" do not match.
    return commence_par(adresse, origine.prefixe());
}

DecisionNavigation decider_navigation(const OrigineFenetre& origine, const DemandeNavigation& demande) {
    const bool lien_clique = demande.clic_utilisateur && est_lien_web(demande.adresse);
    if (demande.nouvelle_fenetre) {
        return lien_clique ? DecisionNavigation::ouvrir_dehors : DecisionNavigation::refuser;
    }
    if (est_adresse_application(origine, demande.adresse)) return DecisionNavigation::autoriser;
    if (lien_clique) return DecisionNavigation::ouvrir_dehors;
    if (est_contenu_local(demande.adresse)) return DecisionNavigation::autoriser;
    return DecisionNavigation::refuser;
}

bool affichage_autorise(const OrigineFenetre& origine, std::string_view adresse) {
    return est_adresse_application(origine, adresse);
}

}  // namespace zorvel
