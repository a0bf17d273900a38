#pragma once

#include "commandes.hpp"

namespace zorvel {

/// Registers enregistrer_fichier_local and ouvrir_url_externe (both run on the main thread).
void enregistrer_commandes_fichiers(TableCommandes& table);

}  // namespace zorvel
