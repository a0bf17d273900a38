/*
 * Serves the two steps of joining with an invitation code: the POST that presents a code and the
 * GET a device polls while an express request waits for the owner. Each route reads and trims its
 * input from the request before the lock, then returns a closure that runs against the host state.
 * `rejoindre` checks the address's wait, the invitation, its expiry and its account, then either
 * opens or reuses a pending request in `etat.demandes` (express) or replies with what a log-in
 * needs. `statut_demande` finds that request by its id and, once the owner accepts it, hands over
 * the session token while the session lives. Both routes count unknown codes or ids in the same
 * `etat.tentatives`, and every change to the state is queued as a write in the reply.
 */
#include "lan/routes/rejoindre.hpp"

#include <algorithm>
#include <string>

#include "crypto/empreintes.hpp"
#include "json/champs.hpp"
#include "lan/commandes_wifi.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/identifiants.hpp"
#include "lan/invitations.hpp"
#include "lan/routes/commun.hpp"
#include "texte/utf8.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

// Unknown id, another device's request, a dead session and any unrecognised status all give this
// same text, so a poller cannot tell them apart.
constexpr std::string_view DEMANDE_EXPIREE = "Demande expirée : saisissez à nouveau un code à 6 chiffres.";

/// The invitation's account: by `collaborateur_id`, or by log-in name in any letter case; an
/// invitation that names neither finds no account.
json* trouver_compte_invite(std::vector<json>& comptes, const json& invitation) {
    // Accounts are scanned in order and the first that matches either the id or the name wins;
    // e.g. invitation "333333" with "AWA" finds the account "awa" once both sides are lower-cased.
    const auto id = lire_texte(invitation, "collaborateur_id");
    const auto identifiant = minuscules_unicode(lire_texte(invitation, "identifiant"));
    for (auto& compte : comptes) {
        if (!id.empty() && texte_egal(compte, "id", id)) return &compte;
        if (!identifiant.empty() && minuscules_unicode(lire_texte(compte, "identifiant")) == identifiant)
            return &compte;
    }
    // The caller turns this into a 404.
    return nullptr;
}

std::string role_du_compte(const json& compte) {
    // An account with no `role` field gets `ROLE_PAR_DEFAUT` in both replies and in the stored
    // request.
    return lire_texte_opt(compte, "role").value_or(std::string(ROLE_PAR_DEFAUT));
}

/// A join as the device sent it, read and trimmed before the lock.
struct DemandeRejoindre {
    std::string code;
    std::string appareil;
    std::string adresse;
    std::string id_appareil;  ///< "" when the page gave none: the session accepted inherits it
};

// The checks run in a fixed order and the only refusal that changes the state is an expired
// invitation; every other refusal leaves the invitation and the requests as they were.
ReponseWifi rejoindre(const DemandeRejoindre& d, EtatHoteWifi& etat) {
    const auto& [code, appareil, adresse, id_appareil] = d;
    const std::uint64_t maintenant = maintenant_ms();
    // Six digits are quickly tried one after the other: an address that keeps presenting unknown
    // codes waits, whatever code it presents next.
    if (const auto attente = attente_code(etat.tentatives, adresse, maintenant))
        return reponse_trop_de_tentatives(*attente);

    // Several invitations may carry the same code: an active one is the one meant.
    json* invitation = trouver_invitation(etat.invitations, code, maintenant);
    // Only a code that finds no invitation counts toward the wait; a known but used, cancelled or
    // expired code does not.
    if (!invitation) {
        noter_code_inconnu(etat.tentatives, adresse, maintenant);
        return reponse_erreur(404, "Code d'invitation introuvable sur l'appareil maître.");
    }
    const auto statut = lire_texte(*invitation, "statut");
    if (statut == "consommee") return reponse_erreur(400, "Cette invitation a déjà été utilisée.");
    if (statut == "annulee") return reponse_erreur(400, "Cette invitation a été annulée.");
    // An absent or zero `expire_le_ms` means no expiry. With `expire_le_ms` 1, any current time is
    // later, so the invitation becomes "expiree" and that change is written even though the reply
    // is a 400.
    if (const auto expire = lire_entier(*invitation, "expire_le_ms");
        expire && *expire > 0 && *expire < maintenant) {
        (*invitation)["statut"] = "expiree";
        noter_invitations_modifiees(etat);
        ReponseWifi refus = reponse_erreur(
            400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
        refus.ecriture_etat = noter_changements_hote_wifi(etat);
        return refus;
    }
    const json* compte = trouver_compte_invite(etat.comptes, *invitation);
    if (!compte) return reponse_erreur(404, "Compte collaborateur associé introuvable.");
    if (!est_vrai(*compte, "actif")) return reponse_erreur(403, "Ce compte collaborateur a été révoqué.");
    const auto compte_id = lire_texte(*compte, "id");
    // Either side can make the join express: invitation "222222" by its own flag, or any
    // invitation whose account carries `express_wifi`.
    const bool express = est_vrai(*invitation, "express") || est_vrai(*compte, "express_wifi");

    // One pending request per code and account, bound to the address that opened it: that device
    // asking again (a reload) finds its request; another device may not take it over, nor collect
    // the token the owner's acceptance gives it.
    json* en_cours = nullptr;
    // Only express joins look for a pending request; otherwise `en_cours` stays null and the
    // address check below never refuses.
    if (express)
        for (auto& demande : etat.demandes)
            if (lire_texte_opt(demande, "code") == code &&
                lire_texte_opt(demande, "collaborateur_id") == compte_id &&
                lire_texte_opt(demande, "statut") == "en_attente") {
                en_cours = &demande;
                break;
            }
    // A pending request stored without an `adresse` is open to any device.
    if (const auto a = en_cours ? lire_texte_opt(*en_cours, "adresse") : std::nullopt; a && *a != adresse)
        return reponse_erreur(409, "Ce code est déjà utilisé par un autre appareil.");

    (*invitation)["statut"] = "reservee";
    noter_invitations_modifiees(etat);

    ReponseWifi reponse;
    if (express) {
        std::string id_demande;
        // A reload keeps the request's id and only refreshes the label and, when given, the device
        // id.
        if (en_cours) {
            (*en_cours)["device_label"] = appareil;
            if (!id_appareil.empty()) (*en_cours)["appareil"] = id_appareil;
            id_demande = lire_texte(*en_cours, "id");
        } else {
            // Requests decided or forgotten a day ago are of no use to anyone any more.
            std::erase_if(etat.demandes, [&](const json& d) {
                const auto cree = lire_entier(d, "cree_le_ms").value_or(0);
                return maintenant > cree && maintenant - cree > DUREE_SESSION_MS;
            });
            // The id is taken from a fresh session token because holding it is what lets a poller
            // collect the token after acceptance.
            id_demande = "dem-" + generer_jeton_session().substr(0, 16);
            etat.demandes.push_back(json{{"id", id_demande},
                                         {"code", code},
                                         {"collaborateur_id", compte_id},
                                         {"identifiant", lire_texte(*compte, "identifiant")},
                                         {"nom_complet", lire_texte(*compte, "nom_complet")},
                                         {"role", role_du_compte(*compte)},
                                         {"device_label", appareil},
                                         {"statut", "en_attente"},
                                         {"cree_le_ms", maintenant},
                                         {"adresse", adresse}});
            // Stored only when the page gave one, so the session opened on acceptance inherits the
            // device id.
            if (!id_appareil.empty()) etat.demandes.back()["appareil"] = id_appareil;
        }
        // The express reply carries the request id to poll with, and no salt, since no log-in
        // follows.
        reponse = reponse_json(200, json{{"attente_approbation", true},
                                         {"demande_id", id_demande},
                                         {"identifiant", lire_texte(*compte, "identifiant")},
                                         {"nom_complet", lire_texte(*compte, "nom_complet")},
                                         {"ok", true},
                                         {"role", role_du_compte(*compte)},
                                         {"structure_nom", nom_structure(etat)}});
    } else {
        // The ordinary reply gives what the log-in form needs next: the salt, whether a password
        // is set and whether this is a first access; no hash is returned.
        reponse =
            reponse_json(200, json{{"a_mot_de_passe", !lire_texte(*compte, "mot_de_passe_hash_hex").empty()},
                                   {"identifiant", lire_texte(*compte, "identifiant")},
                                   {"nom_complet", lire_texte(*compte, "nom_complet")},
                                   {"ok", true},
                                   {"premier_acces", est_vrai(*compte, "premier_acces")},
                                   {"role", role_du_compte(*compte)},
                                   {"sel_hex", lire_texte(*compte, "sel_hex")}});
    }
    // Both branches changed the invitation's status, so both queue a write.
    reponse.ecriture_etat = noter_changements_hote_wifi(etat);
    return reponse;
}

TravailEtatWifi route_rejoindre(const RequeteWifi& requete, json corps) {
    // The body is read here, outside the lock; the closure holds its own copy of the trimmed code,
    // label, peer address and device id.
    return
        [d = DemandeRejoindre{rogner_espaces_unicode(lire_texte(corps, "code")), lire_libelle_appareil(corps),
                              requete.adresse_pair, lire_identifiant_appareil(corps)}](EtatHoteWifi& etat) {
            return rejoindre(d, etat);
        };
}

ReponseWifi statut_demande(const std::string& id, const std::string& adresse_pair, EtatHoteWifi& etat) {
    const std::uint64_t maintenant = maintenant_ms();
    // Polls share the address's wait with joins, so guessing request ids is slowed the same way as
    // guessing codes.
    if (const auto attente = attente_code(etat.tentatives, adresse_pair, maintenant))
        return reponse_trop_de_tentatives(*attente);
    json* demande = nullptr;
    for (auto& d : etat.demandes) {
        // The request id is what hands its holder the session token once accepted.
        const auto id_d = lire_texte_opt(d, "id");
        if (id_d && secrets_egaux(*id_d, id)) {
            demande = &d;
            break;
        }
    }
    // Another device than the one that asked learns nothing of the request, as if it did not exist.
    const auto adresse = demande ? lire_texte_opt(*demande, "adresse") : std::nullopt;
    // Asking from another address counts as a failure, exactly like an unknown id.
    if (!demande || (adresse && *adresse != adresse_pair)) {
        noter_code_inconnu(etat.tentatives, adresse_pair, maintenant);
        return reponse_erreur(404, DEMANDE_EXPIREE);
    }
    // A request with no `statut` is treated as still waiting.
    const auto statut = lire_texte_opt(*demande, "statut").value_or("en_attente");
    if (statut == "acceptee") {
        const json* compte = trouver_compte_par_id(etat.comptes, lire_texte(*demande, "collaborateur_id"));
        // An account removed or revoked after acceptance gets a 403 instead of the token.
        if (!compte || !est_vrai(*compte, "actif"))
            return reponse_erreur(403, "Ce compte a été retiré par le patron.");
        // The token and secret are handed out while the session they open lives; once it is revoked
        // or over, the request is spent.
        const auto jeton = lire_texte(*demande, "token");
        const auto session = std::find_if(etat.sessions.begin(), etat.sessions.end(),
                                          [&](const json& s) { return lire_texte_opt(s, "token") == jeton; });
        // Once the session is gone or dead, the request becomes "expiree" and is written, so later
        // polls fall to the final 404 without looking for the session again.
        if (session == etat.sessions.end() || !est_session_vivante(*session, maintenant)) {
            (*demande)["statut"] = "expiree";
            ReponseWifi refus = reponse_erreur(404, DEMANDE_EXPIREE);
            refus.ecriture_etat = noter_changements_hote_wifi(etat);
            return refus;
        }
        return reponse_json(
            200, json{{"compte", copier_compte_sans_secrets(*compte)},
                      {"ok", true},
                      {"reconnect_secret", lire_texte(*demande, "reconnect_secret")},
                      {"revision", etat.revision},
                      {"seq_appareil", etat.appareils.sequence(lire_texte(*compte, "id"),
                                                               lire_identifiant_appareil(*demande))},
                      {"statut", "acceptee"},
                      {"structure", etat.structure},
                      {"token", jeton}});
    }
    if (statut == "en_attente") return reponse_json(200, json{{"ok", true}, {"statut", "en_attente"}});
    if (statut == "refusee")
        return reponse_json(
            200, json{{"erreur", "Le patron a refusé cette demande : rapprochez-vous de lui si besoin."},
                      {"ok", false},
                      {"statut", "refusee"}});
    return reponse_erreur(404, DEMANDE_EXPIREE);
}

TravailEtatWifi route_statut_demande(const RequeteWifi& requete, json) {
    // `demande_id` comes from the query string, trimmed; an absent parameter gives an id that
    // matches no stored request.
    return [id = rogner_espaces_unicode(lire_parametre_requete(requete.chaine_requete, "demande_id")),
            adresse = requete.adresse_pair](EtatHoteWifi& etat) { return statut_demande(id, adresse, etat); };
}

}  // namespace

void enregistrer_routes_rejoindre(TableRoutes& table) {
    // Both routes run in place, each against the live state under the lock.
    table.ajouter("POST", "/api/wifi/rejoindre", route_rejoindre, {.engagement = EngagementRoute::en_place});
    table.ajouter("GET", "/api/wifi/statut-demande", route_statut_demande,
                  {.engagement = EngagementRoute::en_place});
}

}  // namespace zorvel
