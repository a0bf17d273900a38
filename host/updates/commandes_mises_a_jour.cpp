/*
 * Adds the two update commands to the command table. Each one reads its named text arguments and
 * passes them unchanged to the matching manifest or installer function, whose result becomes the
 * command's result. Both are asynchronous and share one interruption prefix; neither uses the
 * command context.
 */
#include "updates/commandes_mises_a_jour.hpp"

#include "updates/installeur.hpp"
#include "updates/manifeste.hpp"

namespace zorvel {

void enregistrer_commandes_mises_a_jour(TableCommandes& table) {
    table.ajouter({
        .nom = "verifier_manifeste_maj_http",
        .arguments = {{"url", TypeArgument::texte}},
        .mode = ModeExecution::asynchrone,
        .corps = [](const ArgumentsLus& a,
                    ContexteCommande&) { return verifier_manifeste_maj_http(a.texte("url")); },
        .prefixe_interruption = "Tâche interrompue : ",
    });
    table.ajouter({
        .nom = "telecharger_et_lancer_maj_exe",
        .arguments = {{"url", TypeArgument::texte},
                      {"nomFichier", TypeArgument::texte},
                      {"sha256Attendu", TypeArgument::texte}},
        .mode = ModeExecution::asynchrone,
        .corps =
            [](const ArgumentsLus& a, ContexteCommande&) {
                return telecharger_et_lancer_maj_exe(a.texte("url"), a.texte("nomFichier"),
                                                     a.texte("sha256Attendu"));
            },
        .prefixe_interruption = "Tâche interrompue : ",
    });
}

}  // namespace zorvel
