/*
 * Helpers the collaborator routes share: a device label capped by character count, in-place
 * comparison of JSON text fields, linear account lookups, an account copy stripped of secrets, and
 * the 429 throttle reply.
 */
#include "lan/routes/commun.hpp"

#include "json/champs.hpp"
#include "lan/identifiants.hpp"

namespace zorvel {

using nlohmann::json;

std::string lire_libelle_appareil(const json& corps) {
    const auto libelle = lire_texte_opt(corps, "device_label");
    if (!libelle) return std::string(APPAREIL_PAR_DEFAUT);
    // The JSON reader only lets well-formed UTF-8 through: a character starts at every byte that is
    // not a continuation byte.
    std::size_t caracteres = 0;
    for (std::size_t i = 0; i < libelle->size(); ++i) {
        if ((static_cast<unsigned char>((*libelle)[i]) & 0xC0) == 0x80) continue;
        // The post-increment compares the count of characters before this one, so at the 81st
        // character's lead byte i, substr(0, i) keeps exactly 80 whole characters.
        if (caracteres++ == LONGUEUR_MAX_APPAREIL) return libelle->substr(0, i);
    }
    return *libelle;
}

bool texte_egal(const json& objet, std::string_view cle, std::string_view texte) {
    if (!objet.is_object()) return false;
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_string() && it->get_ref<const std::string&>() == texte;
}

// Each stored identifier is lower-cased again at every comparison, so an uppercase argument never
// matches.
json* trouver_compte_par_identifiant(std::vector<json>& comptes, std::string_view identifiant) {
    for (auto& compte : comptes)
        if (minuscules_unicode(lire_texte(compte, "identifiant")) == identifiant) return &compte;
    return nullptr;
}

json* trouver_compte_par_id(std::vector<json>& comptes, std::string_view id) {
    for (auto& compte : comptes)
        if (texte_egal(compte, "id", id)) return &compte;
    return nullptr;
}

json copier_compte_sans_secrets(const json& compte) {
    // A non-object account becomes an empty object, which still receives the four emptied keys.
    json copie = compte.is_object() ? compte : json::object();
    for (const char* cle : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex", "reconnect_secret"})
        copie[cle] = "";
    return copie;
}

ReponseWifi reponse_trop_de_tentatives(unsigned secondes) {
    ReponseWifi reponse = reponse_erreur(429, texte_trop_de_tentatives(secondes));
    // The same seconds also go into the message text, so the header and the screen agree.
    reponse.reessayer_apres_s = secondes;
    return reponse;
}

std::string nom_structure(const EtatHoteWifi& etat) {
    return lire_texte_opt(etat.structure, "nomOrganisme").value_or("Mon Entreprise");
}

}  // namespace zorvel
