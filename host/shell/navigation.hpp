#pragma once
// Where the window may go. The page runs with the command bridge, so anything that replaces it with
// another origin's page would hand that page the bridge: the view stays on the application's origin,
// opens no second window, and hands outside links the user clicks to the system browser.

#include <string_view>

#include "shell/configuration.hpp"

namespace zorvel {

/// True when `adresse` is an address of the window's own origin ("<schema>://<hote>/…").
bool est_adresse_application(const OrigineFenetre& origine, std::string_view adresse);

/// One navigation as the web view asks about it. It does not say which frame navigates: a frame may
/// hold the page's own generated content, and the main frame is held to the origin when the answer
/// arrives (affichage_autorise).
struct DemandeNavigation {
    std::string_view adresse;
    bool nouvelle_fenetre = false;  ///< target="_blank", window.open
    bool clic_utilisateur = false;  ///< a link the user clicked (not a script's navigation)
};

enum class DecisionNavigation {
    autoriser,
    refuser,
    ouvrir_dehors,  ///< refuse in the window and hand the address to the outside-link command
};

DecisionNavigation decider_navigation(const OrigineFenetre& origine, const DemandeNavigation& demande);

/// Whether the main frame may show a document loaded from `adresse`: only the application's origin,
/// so generated content (blob:, data:, about:) never replaces the page that holds the bridge.
bool affichage_autorise(const OrigineFenetre& origine, std::string_view adresse);

}  // namespace zorvel
