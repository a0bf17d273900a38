#include "shell/crochet_essai.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zorvel {

namespace {

void ecrire_ligne(const std::string& ligne) {
    std::fputs((ligne + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void script_termine(GObject* source, GAsyncResult* resultat, gpointer donnees) {
    auto* crochet = static_cast<CrochetEssai*>(donnees);
    GError* erreur = nullptr;
    JSCValue* valeur =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), resultat, &erreur);
    if (valeur == nullptr) {
        ecrire_ligne(std::string("ZORVEL-ESSAI-ERREUR ") + (erreur != nullptr ? erreur->message : "?"));
        if (erreur != nullptr) g_error_free(erreur);
    } else {
        gchar* json = jsc_value_is_undefined(valeur) ? nullptr : jsc_value_to_json(valeur, 0);
        ecrire_ligne(std::string("ZORVEL-ESSAI ") + (json != nullptr ? json : "null"));
        g_free(json);
        g_object_unref(valeur);
    }
    if (crochet->quitter) gtk_widget_destroy(GTK_WIDGET(crochet->fenetre));
}

void chargement_change(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer donnees) {
    auto* crochet = static_cast<CrochetEssai*>(donnees);
    if (evenement != WEBKIT_LOAD_FINISHED || crochet->deja_lance) return;
    crochet->deja_lance = true;
    ecrire_ligne(std::string("ZORVEL-ESSAI-CHARGE ") + webkit_web_view_get_uri(vue));
    if (crochet->taille) gtk_window_resize(crochet->fenetre, crochet->taille->first, crochet->taille->second);
    if (crochet->script) {
        webkit_web_view_call_async_javascript_function(vue, crochet->script->c_str(), -1, nullptr, nullptr,
                                                       nullptr, nullptr, script_termine, crochet);
    } else if (crochet->quitter) {
        gtk_widget_destroy(GTK_WIDGET(crochet->fenetre));
    }
}

/// Handled here: WebKit then neither opens its dialog nor prints. The line lets a test count the
/// requests; the optional pause (ZORVEL_ESSAI_IMPRESSION_MS) stands for a dialog left open, so a test
/// can tell whether the page's print() waits for the window.
gboolean impression_demandee(WebKitWebView*, WebKitPrintOperation*, gpointer) {
    ecrire_ligne("ZORVEL-ESSAI-IMPRESSION");
    if (const char* pause = std::getenv("ZORVEL_ESSAI_IMPRESSION_MS")) g_usleep(1000 * std::atoi(pause));
    return TRUE;
}

}  // namespace

std::unique_ptr<CrochetEssai> CrochetEssai::depuis_environnement(GtkWindow* fenetre, WebKitWebView* vue) {
    auto crochet = std::make_unique<CrochetEssai>();
    crochet->fenetre = fenetre;
    crochet->vue = vue;
    if (const char* chemin = std::getenv("ZORVEL_ESSAI_SCRIPT")) {
        std::ifstream fichier(chemin, std::ios::binary);
        std::ostringstream contenu;
        contenu << fichier.rdbuf();
        crochet->script = contenu.str();
    }
    if (const char* taille = std::getenv("ZORVEL_ESSAI_TAILLE")) {
        int largeur = 0;
        int hauteur = 0;
        if (std::sscanf(taille, "%dx%d", &largeur, &hauteur) == 2) crochet->taille = {largeur, hauteur};
    }
    if (const char* quitter = std::getenv("ZORVEL_ESSAI_QUITTER"))
        crochet->quitter = std::string(quitter) == "1";
    // The page's console goes to standard output, so a failing test shows the page's own errors.
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(vue), TRUE);
    g_signal_connect(vue, "load-changed", G_CALLBACK(chargement_change), crochet.get());
    g_signal_connect(vue, "print", G_CALLBACK(impression_demandee), nullptr);
    return crochet;
}

}  // namespace zorvel
