#pragma once
// What the collaborators' routes share: reading a device's body, finding an account, the copy of an
// account that may leave the host.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lan/etat.hpp"
#include "lan/http/reponse.hpp"

namespace zorvel {

/// Longest device name kept, in Unicode characters.
inline constexpr std::size_t LONGUEUR_MAX_APPAREIL = 80;

/// The body's `device_label` when it is a text (even ""), else "Appareil collaborateur"; cut to its
/// first 80 characters, never inside a character.
std::string lire_libelle_appareil(const nlohmann::json& corps);

/// True when `objet[cle]` is a text equal to `texte`; read in place, since rows are scanned by the
/// thousand under the lock.
bool texte_egal(const nlohmann::json& objet, std::string_view cle, std::string_view texte);

/// The first account whose `identifiant`, lower-cased, equals `identifiant` (already normalised).
nlohmann::json* trouver_compte_par_identifiant(std::vector<nlohmann::json>& comptes,
                                               std::string_view identifiant);

/// The first account whose `id` is a text equal to `id`.
nlohmann::json* trouver_compte_par_id(std::vector<nlohmann::json>& comptes, std::string_view id);

/// A copy of the account with its four secrets set to "" (present even when the account lacked them).
nlohmann::json copier_compte_sans_secrets(const nlohmann::json& compte);

/// 429 {"erreur": "Trop de tentatives. Réessayez dans N s.", "ok": false} with Retry-After: N, the
/// shape of the log-in's 401 replies, so a collaborator's screen shows it as it shows them.
ReponseWifi reponse_trop_de_tentatives(unsigned secondes);

/// `nomOrganisme` of the organisation when it is a text (even ""), else "Mon Entreprise".
std::string nom_structure(const EtatHoteWifi& etat);

}  // namespace zorvel
