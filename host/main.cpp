// ZORVEL Farnolt Pro: the desktop program. It reads no command-line option and no configuration
// file; everything it needs is compiled in.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "application.hpp"
#include "shell/configuration.hpp"
#include "shell/shell.hpp"

#ifdef ZORVEL_ESSAI
#include "shell/commandes_essai.hpp"
#endif

namespace zorvel {
namespace {

constexpr const char* PREFIXE_ECHEC = "Erreur au démarrage de l'application ZORVEL: ";

[[noreturn]] void lancer_application() {
    // 1. The shell's application builder.
    ConstructeurApplication constructeur;

    // 2–4. The running flag and the host state at their start-up values, registered once by type.
    if (auto enregistre = constructeur.gerer(creer_wifi_runtime()); !enregistre) {
        echec_demarrage(PREFIXE_ECHEC + enregistre.error());
    }

    // 5. The dispatcher over the full command table. Its context and pool live until the process
    // ends: asynchronous jobs keep a reference to the context.
    std::optional<TableCommandes> table;
    try {
        table.emplace(table_des_commandes());
#ifdef ZORVEL_ESSAI
        enregistrer_commandes_essai(*table);
#endif
    } catch (const std::exception& erreur) {
        echec_demarrage(std::string(PREFIXE_ECHEC) + erreur.what());
    }
    // 6. The embedded-asset value.
    const FichiersEmbarques& fichiers = fichiers_embarques();
    ContexteCommande contexte_commandes{*constructeur.etat<WifiRuntime>(), fichiers};
    PoolTaches pool;
    constructeur.installer_gestionnaire([&](Invocation invocation) {
        aiguiller_commande(*table, contexte_commandes, pool, std::move(invocation));
    });

    // 7. The shell context, built on its own thread with an 8 MiB stack.
    std::optional<ContexteApplication> contexte;
    const auto fil = executer_sur_fil(PILE_FIL_CONTEXTE, [&] {
        auto genere = generer_contexte_application(fichiers);
        if (!genere) throw std::runtime_error(genere.error());
        contexte = std::move(*genere);
    });
    if (!fil) echec_demarrage(fil.error());

    // 8. The window and its event loop, until the window closes.
    if (auto execution = constructeur.construire_et_executer(*contexte); !execution) {
        echec_demarrage(PREFIXE_ECHEC + execution.error());
    }
    // Closing the window ends the process: the host's detached threads and any blocking job still
    // running (a download may last minutes) end with it. Nothing is written at exit.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace
}  // namespace zorvel

int main() { zorvel::lancer_application(); }
