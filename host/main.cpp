// ZORVEL Farnolt Pro: the desktop program. It reads no command-line option and no configuration
// file; everything it needs is compiled in.

#include <exception>
#include <optional>

#include "application.hpp"

int main() {
    using namespace zorvel;
    std::optional<EtatApplication> application;
    try {
        application.emplace(preparer_application());
    } catch (const std::exception& erreur) {
        echec_demarrage(std::string("Erreur au démarrage de l'application ZORVEL: ") + erreur.what());
    }
    PoolTaches pool;
    ContexteCommande contexte{application->wifi, application->fichiers};
    (void)contexte;
    // The window (shell context on its 8 MiB thread, then the event loop) comes on top of this.
    return 0;
}
