// The GTK 3 + WebKitGTK 4.1 back-end of the shell: one window, one web view, the application's origin
// served from the embedded files through a custom scheme, and the command bridge as a script-message
// handler with reply. Every GLib callback catches every exception: none may unwind through C frames.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "assets/fichiers_embarques.hpp"
#include "assets/reglages_editeur.hpp"
#include "json/lecture_bornee.hpp"
#include "platform/plateforme.hpp"
#include "shell/navigation.hpp"
#include "shell/shell.hpp"

#ifdef ZORVEL_ESSAI
#include "shell/crochet_essai.hpp"
#endif

namespace zorvel {

namespace {

/// The message handler with reply appeared in WebKitGTK 2.40.
constexpr unsigned VERSION_WEBKIT_MAJEURE_MIN = 2;
constexpr unsigned VERSION_WEBKIT_MINEURE_MIN = 40;

constexpr const char* TEXTE_APPEL_REFUSE = "Appel refusé : la page affichée n'est pas celle de l'application";
constexpr const char* TEXTE_APPEL_INVALIDE = "Appel de commande invalide";

struct Fenetre {
    const ContexteApplication* contexte = nullptr;
    const GestionnaireInvoke* gestionnaire = nullptr;
    GtkWidget* fenetre = nullptr;
    WebKitWebView* vue = nullptr;
    int rechargements = 0;
#ifdef ZORVEL_ESSAI
    std::unique_ptr<CrochetEssai> essai;
#endif
};

void journaliser(const std::string& texte) { std::fprintf(stderr, "zorvel-farnolt : %s\n", texte.c_str()); }

// ---- The application's origin --------------------------------------------------------------------

void refuser_requete(WebKitURISchemeRequest* requete, const char* texte) {
    GError* erreur = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, texte);
    webkit_uri_scheme_request_finish_error(requete, erreur);
    g_error_free(erreur);
}

void servir_requete(WebKitURISchemeRequest* requete, gpointer donnees) {
    try {
        const auto* f = static_cast<const Fenetre*>(donnees);
        const char* adresse = webkit_uri_scheme_request_get_uri(requete);
        // Another host under the same scheme would be another origin serving the same files.
        if (adresse == nullptr || !est_adresse_application(f->contexte->origine, adresse)) {
            refuser_requete(requete, "origine inconnue");
            return;
        }
        const char* chemin = webkit_uri_scheme_request_get_path(requete);
        auto fichier = resoudre_fichier_embarque(*f->contexte->fichiers, chemin != nullptr ? chemin : "");
        if (!fichier) {
            refuser_requete(requete, "fichier introuvable");
            return;
        }
        auto* tampon = new std::vector<std::uint8_t>(std::move(fichier->octets));
        GBytes* octets = g_bytes_new_with_free_func(
            tampon->data(), tampon->size(),
            [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, tampon);
        GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
        WebKitURISchemeResponse* reponse =
            webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(octets)));
        webkit_uri_scheme_response_set_status(reponse, 200, nullptr);
        SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // With nosniff the web view trusts only a Content-Type found among the headers themselves.
        soup_message_headers_set_content_type(entetes, fichier->type_contenu.c_str(), nullptr);
        soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
        soup_message_headers_append(entetes, "Cache-Control", "no-store");
        if (fichier->politique) {
            soup_message_headers_append(entetes, "Content-Security-Policy", fichier->politique->c_str());
        }
        webkit_uri_scheme_response_set_http_headers(reponse, entetes);  // takes ownership
        webkit_uri_scheme_response_set_content_type(reponse, fichier->type_contenu.c_str());
        webkit_uri_scheme_request_finish_with_response(requete, reponse);
        g_object_unref(reponse);
        g_object_unref(flux);
        g_bytes_unref(octets);
    } catch (const std::exception& e) {
        refuser_requete(requete, e.what());
    } catch (...) {
        refuser_requete(requete, "erreur interne");
    }
}

// ---- The command bridge ----------------------------------------------------------------------

/// One call waiting for its settlement. The reply and the script context are GLib objects of the main
/// thread: they are used and released there only.
struct AppelEnAttente {
    WebKitScriptMessageReply* reponse;
    JSCContext* contexte_js;

    AppelEnAttente(WebKitScriptMessageReply* r, JSCContext* c)
        : reponse(webkit_script_message_reply_ref(r)), contexte_js(JSC_CONTEXT(g_object_ref(c))) {}
    AppelEnAttente(const AppelEnAttente&) = delete;
    AppelEnAttente& operator=(const AppelEnAttente&) = delete;
    ~AppelEnAttente() {
        webkit_script_message_reply_unref(reponse);
        g_object_unref(contexte_js);
    }

    void repondre(const ResultatCommande& resultat) const {
        if (!resultat) {
            webkit_script_message_reply_return_error_message(reponse, resultat.error().c_str());
            return;
        }
        JSCValue* valeur = resultat->has_value() ? jsc_value_new_string(contexte_js, (*resultat)->c_str())
                                                 : jsc_value_new_null(contexte_js);
        webkit_script_message_reply_return_value(reponse, valeur);
        g_object_unref(valeur);
    }
};

struct Reglement {
    std::unique_ptr<AppelEnAttente> appel;
    ResultatCommande resultat;
};

gboolean regler_sur_fil_principal(gpointer donnees) {
    std::unique_ptr<Reglement> reglement(static_cast<Reglement*>(donnees));
    try {
        reglement->appel->repondre(reglement->resultat);
    } catch (...) {
        journaliser("réponse à la page impossible");
    }
    return G_SOURCE_REMOVE;
}

/// The settlement handed to the dispatcher: callable from any thread, exactly once. On the main
/// thread it replies at once; from a pool thread it is always queued to the main loop (never run on
/// the calling thread, even when the loop is not running: the reply objects belong to the main thread).
RegleurPromesse regleur_pour(WebKitScriptMessageReply* reponse, JSCContext* contexte_js) {
    auto appel = std::make_shared<std::unique_ptr<AppelEnAttente>>(
        std::make_unique<AppelEnAttente>(reponse, contexte_js));
    return [appel](ResultatCommande resultat) {
        if (!*appel) return;  // settled already
        auto* reglement = new Reglement{std::move(*appel), std::move(resultat)};
        if (g_main_context_is_owner(g_main_context_default())) {
            regler_sur_fil_principal(reglement);
        } else {
            g_idle_add_full(G_PRIORITY_DEFAULT, regler_sur_fil_principal, reglement, nullptr);
        }
    };
}

std::optional<Invocation> lire_message(JSCValue* message) {
    gchar* texte = jsc_value_to_json(message, 0);
    if (texte == nullptr) return std::nullopt;
    // The page's arguments go through the one bounded reader of outside JSON.
    auto lu = lire_json_borne(texte);
    g_free(texte);
    if (!lu || !lu->is_object()) return std::nullopt;
    nlohmann::json& json = *lu;
    const auto nom = json.find("name");
    if (nom == json.end() || !nom->is_string()) return std::nullopt;
    Invocation invocation;
    invocation.nom = nom->get<std::string>();
    // Moved, not copied: a snapshot's text is megabytes.
    const auto arguments = json.find("args");
    invocation.arguments = arguments != json.end() ? std::move(*arguments) : nlohmann::json::object();
    return invocation;
}

gboolean recevoir_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reponse,
                          gpointer donnees) {
    try {
        const auto* f = static_cast<const Fenetre*>(donnees);
        // The handler learns nothing of the sender: the view's address is the only proof that the
        // page calling is the application's own.
        const char* adresse = webkit_web_view_get_uri(f->vue);
        if (adresse == nullptr || !est_adresse_application(f->contexte->origine, adresse)) {
            webkit_script_message_reply_return_error_message(reponse, TEXTE_APPEL_REFUSE);
            return TRUE;
        }
        auto invocation = lire_message(message);
        if (!invocation) {
            webkit_script_message_reply_return_error_message(reponse, TEXTE_APPEL_INVALIDE);
            return TRUE;
        }
        invocation->regler = regleur_pour(reponse, jsc_value_get_context(message));
        auto regler = invocation->regler;
        try {
            (*f->gestionnaire)(std::move(*invocation));
        } catch (const std::exception& e) {
            regler(std::unexpected(std::string("Erreur interne : ") + e.what()));
        }
    } catch (...) {
        webkit_script_message_reply_return_error_message(reponse, "Erreur interne");
    }
    return TRUE;
}

// ---- Navigation ------------------------------------------------------------------------------

/// Hands an outside link to the outside-link command, which keeps its own allow-list; without that
/// command the link is only refused.
void ouvrir_dehors(const Fenetre& f, const char* adresse) {
    Invocation invocation;
    invocation.nom = "ouvrir_url_externe";
    invocation.arguments = {{"url", adresse}};
    invocation.regler = [](ResultatCommande resultat) {
        if (!resultat) journaliser("lien extérieur refusé : " + resultat.error());
    };
    (*f.gestionnaire)(std::move(invocation));
}

DemandeNavigation demande_de(WebKitNavigationAction* action, const char* adresse) {
    const auto type = webkit_navigation_action_get_navigation_type(action);
    return DemandeNavigation{
        .adresse = adresse,
        .nouvelle_fenetre = false,
        .clic_utilisateur =
            type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && webkit_navigation_action_is_user_gesture(action),
    };
}

gboolean decider_politique(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer donnees) {
    try {
        const auto* f = static_cast<const Fenetre*>(donnees);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* reponse = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(reponse)) return FALSE;
            const char* adresse =
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(reponse));
            if (adresse != nullptr && affichage_autorise(f->contexte->origine, adresse)) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* requete = webkit_navigation_action_get_request(action);
        const char* adresse = webkit_uri_request_get_uri(requete);
        if (adresse == nullptr) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        auto demande = demande_de(action, adresse);
        demande.nouvelle_fenetre = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        switch (decider_navigation(f->contexte->origine, demande)) {
            case DecisionNavigation::autoriser:
                webkit_policy_decision_use(decision);
                break;
            case DecisionNavigation::ouvrir_dehors:
                webkit_policy_decision_ignore(decision);
                ouvrir_dehors(*f, adresse);
                break;
            case DecisionNavigation::refuser:
                webkit_policy_decision_ignore(decision);
                break;
        }
    } catch (...) {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

/// window.open and friends: the application opens no second in-app window.
GtkWidget* creer_vue(WebKitWebView*, WebKitNavigationAction* action, gpointer donnees) {
    try {
        const auto* f = static_cast<const Fenetre*>(donnees);
        const char* adresse = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (adresse != nullptr) {
            auto demande = demande_de(action, adresse);
            demande.nouvelle_fenetre = true;
            if (decider_navigation(f->contexte->origine, demande) == DecisionNavigation::ouvrir_dehors) {
                ouvrir_dehors(*f, adresse);
            }
        }
    } catch (...) {
        journaliser("demande de nouvelle fenêtre refusée");
    }
    return nullptr;
}

/// No command needs a permission (camera, location, notifications…): every request is refused.
gboolean refuser_permission(WebKitWebView*, WebKitPermissionRequest* demande, gpointer) {
    webkit_permission_request_deny(demande);
    return TRUE;
}

/// A page that crashes again and again is left blank rather than reloaded in a loop.
constexpr int RECHARGEMENTS_APRES_ARRET_MAX = 3;

void processus_web_termine(WebKitWebView* vue, WebKitWebProcessTerminationReason raison, gpointer donnees) {
    auto* f = static_cast<Fenetre*>(donnees);
    journaliser(raison == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "processus web arrêté (mémoire)"
                                                                   : "processus web arrêté");
    // A crashed page leaves the window blank: load it afresh (its data is in the database).
    if (raison != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && f->rechargements < RECHARGEMENTS_APRES_ARRET_MAX) {
        ++f->rechargements;
        webkit_web_view_reload(vue);
    }
}

// ---- Building the window ---------------------------------------------------------------------

/// Without a graphics processor, OpenGL is a software rasterizer: compositing through it compiles
/// every shader on the processor during the first frames and starts a GL display in each process,
/// for no faster drawing than painting without it, which the web view then does. GDK, for its part,
/// would load that rasterizer and its compiler when the display opens, to ask it about every X
/// visual on behalf of GL drawing areas, which this window has none of once compositing is off.
/// A value set by the user stays. Called before GTK and WebKit start: both read them once, and the
/// web view's processes inherit them.
void choisir_mode_rendu() {
    if (plateforme::processeur_graphique_present()) return;
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    g_setenv("GDK_GL", "disable", FALSE);
}

std::expected<void, std::string> verifier_version_webkit() {
    const unsigned majeure = webkit_get_major_version();
    const unsigned mineure = webkit_get_minor_version();
    if (majeure > VERSION_WEBKIT_MAJEURE_MIN ||
        (majeure == VERSION_WEBKIT_MAJEURE_MIN && mineure >= VERSION_WEBKIT_MINEURE_MIN)) {
        return {};
    }
    return std::unexpected("WebKitGTK " + std::to_string(VERSION_WEBKIT_MAJEURE_MIN) + "." +
                           std::to_string(VERSION_WEBKIT_MINEURE_MIN) +
                           " ou plus récent est requis (version " + std::to_string(majeure) + "." +
                           std::to_string(mineure) + "." + std::to_string(webkit_get_micro_version()) +
                           " trouvée)");
}

std::expected<std::filesystem::path, std::string> dossier_donnees_web(const IdentitePaquet& identite) {
    const auto base = plateforme::dossier_donnees_locales();
    if (!base) {
        return std::unexpected(std::string("dossier des données locales introuvable (HOME non défini)"));
    }
    return *base / identite.identifiant;
}

WebKitWebContext* creer_contexte_web(const std::filesystem::path& dossier) {
    const std::string donnees = dossier.string();
    const std::string cache = (dossier / "cache").string();
    WebKitWebsiteDataManager* gestionnaire = webkit_website_data_manager_new(
        "base-data-directory", donnees.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* contexte = webkit_web_context_new_with_website_data_manager(gestionnaire);
    g_object_unref(gestionnaire);
    // The memory cache is what lets the page's module preloads serve its imports: without it each
    // chunk is asked for and decoded twice. The application's own files are no-store: none of them is
    // kept on disk.
    webkit_web_context_set_cache_model(contexte, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    return contexte;
}

WebKitUserContentManager* creer_contenu(const ContexteApplication& contexte, Fenetre& f) {
    WebKitUserContentManager* contenu = webkit_user_content_manager_new();
    const std::string gestionnaire(reglages::gestionnaire_messages);
    webkit_user_content_manager_register_script_message_handler_with_reply(contenu, gestionnaire.c_str(),
                                                                           nullptr);
    const std::string signal = "script-message-with-reply-received::" + gestionnaire;
    g_signal_connect(contenu, signal.c_str(), G_CALLBACK(recevoir_message), &f);
    for (const auto& source : contexte.scripts_injectes) {
        // Top frame only, before the page's scripts: a frame never gets the bridge.
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contenu, script);
        webkit_user_script_unref(script);
    }
    return contenu;
}

}  // namespace

std::expected<void, std::string> executer_fenetre(const ContexteApplication& contexte,
                                                  const GestionnaireInvoke& gestionnaire) {
    // The window class names the program for the desktop (its .desktop file and icons).
    g_set_prgname(contexte.identite.identifiant.c_str());
    g_set_application_name(contexte.identite.nom_produit.c_str());
    choisir_mode_rendu();
    // No argument vector: the program reads no command-line option, not even GTK's own.
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected(std::string("aucun affichage graphique disponible"));
    }
    if (auto version = verifier_version_webkit(); !version) return version;
    const auto dossier = dossier_donnees_web(contexte.identite);
    if (!dossier) return std::unexpected(dossier.error());

    Fenetre f;
    f.contexte = &contexte;
    f.gestionnaire = &gestionnaire;

    WebKitWebContext* contexte_web = creer_contexte_web(*dossier);
    WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte_web);
    const std::string schema = contexte.origine.schema;
    webkit_security_manager_register_uri_scheme_as_secure(securite, schema.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, schema.c_str());
    webkit_web_context_register_uri_scheme(contexte_web, schema.c_str(), servir_requete, &f, nullptr);

    WebKitUserContentManager* contenu = creer_contenu(contexte, f);
    f.vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_web,
                                         "user-content-manager", contenu, nullptr));
    g_object_unref(contenu);
    g_signal_connect(f.vue, "decide-policy", G_CALLBACK(decider_politique), &f);
    g_signal_connect(f.vue, "create", G_CALLBACK(creer_vue), &f);
    g_signal_connect(f.vue, "permission-request", G_CALLBACK(refuser_permission), &f);
    g_signal_connect(f.vue, "web-process-terminated", G_CALLBACK(processus_web_termine), &f);

    const auto& config = contexte.fenetre;
    f.fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(f.fenetre), config.titre.c_str());
    gtk_window_set_role(GTK_WINDOW(f.fenetre), config.label.c_str());
    // GDK would capitalise the class ("Com.zorvel.farnolt"); the desktop entry's StartupWMClass is
    // the identifier as written.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(GTK_WINDOW(f.fenetre), contexte.identite.identifiant.c_str(),
                           contexte.identite.identifiant.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_default_icon_name(contexte.identite.identifiant.c_str());
    gtk_window_set_default_size(GTK_WINDOW(f.fenetre), config.largeur, config.hauteur);
    GdkGeometry geometrie{};
    geometrie.min_width = config.largeur_min;
    geometrie.min_height = config.hauteur_min;
    gtk_window_set_geometry_hints(GTK_WINDOW(f.fenetre), nullptr, &geometrie, GDK_HINT_MIN_SIZE);
    // Without a window manager the hints are not enforced; the view's own minimum is.
    gtk_widget_set_size_request(GTK_WIDGET(f.vue), config.largeur_min, config.hauteur_min);
    gtk_container_add(GTK_CONTAINER(f.fenetre), GTK_WIDGET(f.vue));
    g_signal_connect(f.fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

#ifdef ZORVEL_ESSAI
    f.essai = CrochetEssai::depuis_environnement(GTK_WINDOW(f.fenetre), f.vue);
#endif

    webkit_web_view_load_uri(f.vue, contexte.origine.adresse(config.page).c_str());
    gtk_widget_show_all(f.fenetre);
    gtk_widget_grab_focus(GTK_WIDGET(f.vue));
    gtk_main();

    g_object_unref(contexte_web);
    return {};
}

}  // namespace zorvel
