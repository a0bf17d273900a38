#pragma once
// Test build only: a command that runs on the pool of blocking jobs, so the desktop tests can check
// that a settlement coming from another thread reaches the page intact.

#ifndef ZORVEL_ESSAI
#error "commandes_essai.hpp belongs to the test build only"
#endif

#include "commandes.hpp"

namespace zorvel {

/// "essai_echo_asynchrone" {texte}: answers `texte` from a pool thread after a short wait; the text
/// "echec" is answered as an error, "exception" makes the job die.
void enregistrer_commandes_essai(TableCommandes& table);

}  // namespace zorvel
