#pragma once
// The one writer of the state file and its journal in the process (group commit, in ticket order):
// what the read-back needs of it. Its public face is fichier_etat.hpp.

namespace zorvel::etat_wifi {

/// Under the state lock, after a failed write: true once per failure (the state is then rebuilt),
/// and the next change of each file is written whole.
bool retablir_ecrivain();

}  // namespace zorvel::etat_wifi
