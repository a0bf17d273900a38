#include "shell/crochet_essai.hpp"

#include <algorithm>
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

/// One script of the channel: a line of base64 (the script's bytes), run as the first script is.
void executer_script(CrochetEssai* crochet, const std::string& script) {
    webkit_web_view_call_async_javascript_function(crochet->vue, script.c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, script_termine, crochet);
}

void executer_ligne(CrochetEssai* crochet, const std::string& ligne) {
    gsize taille = 0;
    guchar* octets = g_base64_decode(ligne.c_str(), &taille);
    executer_script(crochet, std::string(reinterpret_cast<const char*>(octets), taille));
    g_free(octets);
}

/// One key press and release as the keyboard would give them to the window: "Tab", "6", "ctrl+a".
void envoyer_touche(CrochetEssai* crochet, const std::string& nom) {
    guint modificateurs = 0;
    std::string touche = nom;
    for (std::size_t plus = touche.find('+'); plus != std::string::npos && plus + 1 < touche.size();
         plus = touche.find('+')) {
        const std::string mod = touche.substr(0, plus);
        if (mod == "ctrl") modificateurs |= GDK_CONTROL_MASK;
        if (mod == "shift") modificateurs |= GDK_SHIFT_MASK;
        touche = touche.substr(plus + 1);
    }
    const guint keyval = gdk_keyval_from_name(touche.c_str());
    GdkWindow* fenetre = gtk_widget_get_window(GTK_WIDGET(crochet->vue));
    if (keyval == GDK_KEY_VoidSymbol || fenetre == nullptr) return;
    GdkDisplay* affichage = gdk_window_get_display(fenetre);
    GdkKeymapKey* codes = nullptr;
    gint nombre = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(affichage), keyval, &codes, &nombre) &&
        nombre > 0)
        code = static_cast<guint16>(codes[0].keycode);
    g_free(codes);
    // Each event its own time: the engine drops a key event whose time and key repeat the last one's
    // (it takes it for the input method's copy), so "0 0" would type one zero.
    static guint32 dernier_temps = 0;
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* evenement = gdk_event_new(type);
        evenement->key.window = GDK_WINDOW(g_object_ref(fenetre));
        evenement->key.send_event = TRUE;
        dernier_temps = std::max(dernier_temps + 1, static_cast<guint32>(g_get_monotonic_time() / 1000));
        evenement->key.time = dernier_temps;
        evenement->key.state = modificateurs;
        evenement->key.keyval = keyval;
        evenement->key.hardware_keycode = code;
        gdk_event_set_device(evenement, gdk_seat_get_keyboard(gdk_display_get_default_seat(affichage)));
        gtk_main_do_event(evenement);
        gdk_event_free(evenement);
    }
}

/// "TOUCHES <key> <key>…": the keys, in order, then an empty answer, so that typing takes its turn
/// on the channel like a script does.
void envoyer_touches(CrochetEssai* crochet, const std::string& liste) {
    std::istringstream noms(liste);
    for (std::string nom; noms >> nom;) envoyer_touche(crochet, nom);
    ecrire_ligne("ZORVEL-ESSAI null");
}

void executer_ou_taper(CrochetEssai* crochet, const std::string& ligne) {
    static const std::string prefixe = "TOUCHES ";
    if (ligne.rfind(prefixe, 0) == 0)
        envoyer_touches(crochet, ligne.substr(prefixe.size()));
    else
        executer_ligne(crochet, ligne);
}

/// Lines read before the first load wait for it; the end of standard input closes nothing.
gboolean ligne_recue(GIOChannel* canal, GIOCondition, gpointer donnees) {
    auto* crochet = static_cast<CrochetEssai*>(donnees);
    gchar* ligne = nullptr;
    gsize longueur = 0;
    const GIOStatus statut = g_io_channel_read_line(canal, &ligne, &longueur, nullptr, nullptr);
    if (statut == G_IO_STATUS_NORMAL && ligne != nullptr) {
        std::string texte(ligne, longueur);
        while (!texte.empty() && (texte.back() == '\n' || texte.back() == '\r')) texte.pop_back();
        if (!texte.empty()) {
            if (crochet->deja_lance)
                executer_ou_taper(crochet, texte);
            else
                crochet->en_attente.push_back(texte);
        }
    }
    g_free(ligne);
    return statut == G_IO_STATUS_NORMAL || statut == G_IO_STATUS_AGAIN ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void chargement_change(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer donnees) {
    auto* crochet = static_cast<CrochetEssai*>(donnees);
    if (evenement != WEBKIT_LOAD_FINISHED || crochet->deja_lance) return;
    crochet->deja_lance = true;
    ecrire_ligne(std::string("ZORVEL-ESSAI-CHARGE ") + webkit_web_view_get_uri(vue));
    if (crochet->taille) gtk_window_resize(crochet->fenetre, crochet->taille->first, crochet->taille->second);
    if (crochet->script) {
        executer_script(crochet, *crochet->script);
    } else if (crochet->quitter) {
        gtk_widget_destroy(GTK_WIDGET(crochet->fenetre));
    }
    for (const std::string& ligne : crochet->en_attente) executer_ou_taper(crochet, ligne);
    crochet->en_attente.clear();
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
    // A script run before the page's own at every load of the top frame, so a test can stand in for
    // a platform fault the page must survive (a storage that refuses to open).
    if (const char* chemin = std::getenv("ZORVEL_ESSAI_SCRIPT_DEBUT")) {
        std::ifstream fichier(chemin, std::ios::binary);
        std::ostringstream contenu;
        contenu << fichier.rdbuf();
        WebKitUserScript* debut =
            webkit_user_script_new(contenu.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(vue), debut);
        webkit_user_script_unref(debut);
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
    if (const char* canal = std::getenv("ZORVEL_ESSAI_CANAL");
        canal != nullptr && std::string(canal) == "1") {
        GIOChannel* entree = g_io_channel_unix_new(0);
        g_io_channel_set_encoding(entree, nullptr, nullptr);
        g_io_add_watch(entree, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), ligne_recue, crochet.get());
        g_io_channel_unref(entree);
    }
    g_signal_connect(vue, "print", G_CALLBACK(impression_demandee), nullptr);
    return crochet;
}

}  // namespace zorvel
