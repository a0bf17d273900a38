/*
 * Registers two main-thread commands whose bodies read their declared arguments by the same keys
 * and forward them to enregistrer_fichier_local and ouvrir_url_externe.
 */
#include "files/commandes_fichiers.hpp"

#include "files/enregistrement.hpp"
#include "files/liens.hpp"

namespace zorvel {

void enregistrer_commandes_fichiers(TableCommandes& table) {
    table.ajouter({
        .nom = "enregistrer_fichier_local",
        .arguments = {{"dossierApp", TypeArgument::texte},
                      {"nomFichier", TypeArgument::texte},
                      {"contenuBase64", TypeArgument::texte},
                      {"ouvrirApres", TypeArgument::booleen}},
        .mode = ModeExecution::fil_principal,
        .corps =
            [](const ArgumentsLus& a, ContexteCommande&) {
                // Each key read here must match one declared above with the same type; otherwise
                // ArgumentsLus throws std::logic_error, which the dispatcher turns into the call's
                // error.
                return enregistrer_fichier_local(a.texte("dossierApp"), a.texte("nomFichier"),
                                                 a.texte("contenuBase64"), a.booleen("ouvrirApres"));
            },
    });
    table.ajouter({
        .nom = "ouvrir_url_externe",
        .arguments = {{"url", TypeArgument::texte}},
        .mode = ModeExecution::fil_principal,
        .corps = [](const ArgumentsLus& a, ContexteCommande&) { return ouvrir_url_externe(a.texte("url")); },
    });
}

}  // namespace zorvel
