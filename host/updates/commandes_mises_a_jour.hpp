#pragma once

#include "commandes.hpp"

namespace zorvel {

/// Registers verifier_manifeste_maj_http and telecharger_et_lancer_maj_exe (both asynchronous: curl
/// may take 12 s or 180 s, so each call runs as one blocking job on the pool).
void enregistrer_commandes_mises_a_jour(TableCommandes& table);

}  // namespace zorvel
