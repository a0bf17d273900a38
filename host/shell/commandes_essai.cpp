/*
 * Registers one asynchronous test command. Its body sleeps 100 ms and then answers its "texte"
 * argument, answers it as an error when it is "echec", or throws when it is "exception".
 */
#include "shell/commandes_essai.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zorvel {

void enregistrer_commandes_essai(TableCommandes& table) {
    table.ajouter(DefinitionCommande{
        .nom = "essai_echo_asynchrone",
        .arguments = {{"texte", TypeArgument::texte}},
        .mode = ModeExecution::asynchrone,
        .corps = [](const ArgumentsLus& a, ContexteCommande&) -> ResultatCommande {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string& texte = a.texte("texte");
            // The text itself becomes the error value, so the caller receives "echec" as the
            // failure message.
            if (texte == "echec") return std::unexpected(texte);
            if (texte == "exception") throw std::runtime_error("le travail s'est arrêté");
            return texte;
        },
        .prefixe_interruption = "Tâche interrompue : ",
    });
}

}  // namespace zorvel
