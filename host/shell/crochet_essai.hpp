#pragma once
// Test build only (zorvel-farnolt-essai): drives the real window from the environment, since the
// shipped program reads neither options nor variables of its own. After the first page load it may
// resize the window (ZORVEL_ESSAI_TAILLE="LxH"), runs the body of an async function read from the
// file ZORVEL_ESSAI_SCRIPT in the page, prints one line "ZORVEL-ESSAI <JSON result>" (or
// "ZORVEL-ESSAI-ERREUR <text>") on standard output, and closes the window when ZORVEL_ESSAI_QUITTER=1.
// A print request of the page (window.print(), a frame's print()) is answered without a dialog, which
// could never be closed under Xvfb, and reported as one line "ZORVEL-ESSAI-IMPRESSION"; the handler
// first pauses ZORVEL_ESSAI_IMPRESSION_MS milliseconds when that is set.
// ZORVEL_ESSAI_SCRIPT_DEBUT names a file whose script runs before the page's own at every load.
// With ZORVEL_ESSAI_CANAL=1, standard input is a channel of further scripts, one per line in base64,
// each run like the first (after the first load) and answered by its own "ZORVEL-ESSAI" line, so a
// test can take turns with the page for as long as the window lives. A line "TOUCHES <key> <key>…"
// (GDK key names, "ctrl+a" with a modifier) is typed into the window instead, and answered by an
// empty "ZORVEL-ESSAI" line.

#ifndef ZORVEL_ESSAI
#error "crochet_essai.hpp belongs to the test build only"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvel {

class CrochetEssai {
public:
    /// Always installed in the test build; it prints "ZORVEL-ESSAI-CHARGE <address>" after the first load.
    static std::unique_ptr<CrochetEssai> depuis_environnement(GtkWindow* fenetre, WebKitWebView* vue);

    GtkWindow* fenetre = nullptr;
    WebKitWebView* vue = nullptr;
    std::optional<std::string> script;
    std::optional<std::pair<int, int>> taille;
    bool quitter = false;
    bool deja_lance = false;
    /// Channel lines read before the first load.
    std::vector<std::string> en_attente;
};

}  // namespace zorvel
