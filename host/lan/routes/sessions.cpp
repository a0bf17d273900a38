#include "lan/routes/sessions.hpp"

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

ReponseWifi refus_reconnexion(std::string_view texte) {
    // `revoque` tells the device to forget its reconnection record and join again.
    return reponse_json(401, json{{"erreur", texte}, {"ok", false}, {"revoque", true}});
}

/// Appends a new session for `compte` on the device `id_appareil` ("" when the page gave none),
/// queues the state file's write (with the host's own lists when the log-in changed one) and gives
/// the reply of a log-in, with the highest change number the host applied for this device: one whose
/// counter is lower (its storage lost or restored) goes on above it.
ReponseWifi ouvrir_session(EtatHoteWifi& etat, const json& compte, const std::string& appareil,
                           const std::string& id_appareil, bool listes_changees = false) {
    json session = creer_session(compte, appareil, maintenant_ms(), id_appareil);
    const auto seq = id_appareil.empty() ? 0 : etat.appareils.sequence(lire_texte(compte, "id"), id_appareil);
    ReponseWifi reponse = reponse_json(200, json{{"compte", copier_compte_sans_secrets(compte)},
                                                 {"ok", true},
                                                 {"revision", etat.revision},
                                                 {"seq_appareil", seq},
                                                 {"structure", etat.structure},
                                                 {"token", session["token"]}});
    json changement = {{"session", session}};
    // At most ten live sessions per account: a device logging in again and again revokes its oldest.
    const auto revoques = ajouter_session(etat, std::move(session), maintenant_ms());
    if (!revoques.empty()) changement["revoquer"] = revoques;
    if (listes_changees) changement["remplacer"] = champs_de_l_hote(etat);
    reponse.ecriture_etat = noter_changement_wifi(etat, std::move(changement));
    return reponse;
}

}  // namespace

std::expected<PorteurVerifie, std::string> verifier_session_porteur(EtatHoteWifi& etat,
                                                                    std::string_view jeton) {
    if (jeton.empty()) return std::unexpected("Jeton de session manquant.");
    json* session = nullptr;
    std::size_t position = 0;
    for (std::size_t i = 0; i < etat.sessions.size(); ++i) {
        const auto& s = etat.sessions[i];
        if (!s.is_object()) continue;
        const auto it = s.find("token");
        if (it != s.end() && it->is_string() && secrets_egaux(it->get_ref<const std::string&>(), jeton)) {
            session = &etat.sessions[i];
            position = i;
            break;
        }
    }
    if (!session) return std::unexpected("Session inconnue ou expirée.");
    if (est_vrai(*session, "revoquee")) return std::unexpected("Session révoquée par le Propriétaire.");

    const std::uint64_t maintenant = maintenant_ms();
    if (lire_entier(*session, "expire_le_ms").value_or(0) < maintenant) {
        (*session)["revoquee"] = true;
        return std::unexpected("Session expirée (durée maximale de 24 heures atteinte).");
    }
    const auto activite = lire_entier(*session, "derniere_activite_ms");
    const std::uint64_t inactivite =
        !activite ? maintenant : (maintenant > *activite ? maintenant - *activite : 0);
    if (inactivite > INACTIVITE_MAX_SESSION_MS) {
        (*session)["revoquee"] = true;
        return std::unexpected("Session expirée après 5 minutes d'inactivité.");
    }
    const json* compte = trouver_compte_par_id(etat.comptes, lire_texte(*session, "compte_id"));
    if (!compte) return std::unexpected("Compte collaborateur introuvable.");
    if (!est_vrai(*compte, "actif")) {
        (*session)["revoquee"] = true;
        return std::unexpected("Ce compte a été révoqué par le Propriétaire.");
    }
    (*session)["derniere_activite_ms"] = maintenant;
    return PorteurVerifie{*compte, position};
}

std::optional<ReponseWifi> refus_porteur(EtatHoteWifi& etat, std::string_view jeton) {
    auto porteur = verifier_session_porteur(etat, jeton);
    if (porteur) return std::nullopt;
    return reponse_erreur(401, porteur.error());
}

namespace {

TravailEtatWifi route_info(const RequeteWifi&, json) {
    return [](EtatHoteWifi& etat) { return reponse_http(200, TYPE_JSON, corps_info_wifi(etat)); };
}

TravailEtatWifi route_sel(const RequeteWifi& requete, json) {
    return [identifiant = normaliser_identifiant(
                lire_parametre_requete(requete.chaine_requete, "identifiant"))](EtatHoteWifi& etat) {
        const json* compte = trouver_compte_par_identifiant(etat.comptes, identifiant);
        if (!compte)
            return reponse_erreur(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
        if (!est_vrai(*compte, "actif"))
            return reponse_erreur(403, "Ce compte a été révoqué par le Propriétaire.");
        return reponse_json(200,
                            json{{"a_mot_de_passe", !lire_texte(*compte, "mot_de_passe_hash_hex").empty()},
                                 {"ok", true},
                                 {"premier_acces", est_vrai(*compte, "premier_acces")},
                                 {"sel_hex", lire_texte(*compte, "sel_hex")}});
    };
}

/// A log-in as the device sent it, read and normalised before the lock.
struct DemandeConnexion {
    std::string identifiant;  ///< trimmed, lower-cased
    SourceConnexion source;   ///< what the guesses are counted by: the name's key, address and device
    std::string pin, mot_de_passe, code_invite, nouveau_sel, nouveau_pin, nouveau_mdp, appareil;
    std::string id_appareil;
};

SourceConnexion source_connexion(const RequeteWifi& requete, const json& corps,
                                 const std::string& identifiant) {
    return {.cle = cle_identifiant(identifiant),
            .adresse = requete.adresse_pair,
            .appareil = lire_identifiant_appareil(corps)};
}

/// The log-in itself, once guessing is known not to be slowed down for this identifier and address.
ReponseWifi connecter(const DemandeConnexion& d, EtatHoteWifi& etat) {
    bool listes_changees = false;

    json* compte = trouver_compte_par_identifiant(etat.comptes, d.identifiant);
    if (!compte) return reponse_erreur(401, "Identifiant introuvable sur l'appareil maître.");
    if (!est_vrai(*compte, "actif"))
        return reponse_erreur(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
    // An empty stored hash never matches: an account without a PIN cannot be entered with none.
    if (d.pin.empty() || !secrets_egaux(d.pin, lire_texte(*compte, "pin_hash_hex")))
        return reponse_erreur(401, "Code PIN incorrect.");
    const auto mdp_attendu = lire_texte(*compte, "mot_de_passe_hash_hex");
    if (!mdp_attendu.empty() && !secrets_egaux(d.mot_de_passe, mdp_attendu))
        return reponse_erreur(401, "Mot de passe incorrect.");

    if (est_vrai(*compte, "premier_acces")) {
        if (d.nouveau_sel.empty() || d.nouveau_pin.empty() || d.nouveau_mdp.empty())
            return reponse_erreur(
                400,
                "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ "
                "caractères) et votre nouveau PIN à 6 chiffres.");
        // The new credentials are built aside and replace the account in one move: a failure
        // half-way must not leave a salt that does not match the hashes.
        json nouveau = *compte;
        nouveau["sel_hex"] = d.nouveau_sel;
        nouveau["pin_hash_hex"] = d.nouveau_pin;
        nouveau["mot_de_passe_hash_hex"] = d.nouveau_mdp;
        nouveau["premier_acces"] = false;
        *compte = std::move(nouveau);
        noter_compte_modifie(etat, lire_texte(*compte, "id"));
        listes_changees = true;
    }

    // Only this account's invitations are used up: a code someone else holds must not let this
    // collaborator cancel it.
    if (!d.code_invite.empty() &&
        marquer_invitations_du_compte(etat.invitations, d.code_invite, *compte, "consommee")) {
        noter_invitations_modifiees(etat);
        listes_changees = true;
    }
    return ouvrir_session(etat, *compte, d.appareil, d.id_appareil, listes_changees);
}

/// The 429 of a log-in while its address, or its identifier for this device, waits.
std::optional<ReponseWifi> refus_attente(Tentatives& tentatives, const SourceConnexion& source,
                                         std::uint64_t maintenant) {
    if (const auto attente = attente_connexion(tentatives, source, maintenant))
        return reponse_trop_de_tentatives(*attente);
    return std::nullopt;
}

std::function<std::optional<ReponseWifi>(EtatHoteWifi&)> refus_connexion(const RequeteWifi& requete,
                                                                         const json& corps) {
    return
        [source = source_connexion(requete, corps, normaliser_identifiant(lire_texte(corps, "identifiant")))](
            EtatHoteWifi& etat) { return refus_attente(etat.tentatives, source, maintenant_ms()); };
}

TravailEtatWifi route_connexion(const RequeteWifi& requete, json corps) {
    DemandeConnexion d{.identifiant = normaliser_identifiant(lire_texte(corps, "identifiant")),
                       .pin = lire_texte(corps, "pin_hash_hex"),
                       .mot_de_passe = lire_texte(corps, "mot_de_passe_hash_hex"),
                       .code_invite = rogner_espaces_unicode(lire_texte(corps, "code_invite")),
                       .nouveau_sel = lire_texte(corps, "nouveau_sel_hex"),
                       .nouveau_pin = lire_texte(corps, "nouveau_pin_hash_hex"),
                       .nouveau_mdp = lire_texte(corps, "nouveau_mdp_hash_hex"),
                       .appareil = lire_libelle_appareil(corps),
                       .id_appareil = lire_identifiant_appareil(corps)};
    d.source = source_connexion(requete, corps, d.identifiant);
    return [d = std::move(d)](EtatHoteWifi& etat) {
        const std::uint64_t maintenant = maintenant_ms();
        if (auto refus = refus_attente(etat.tentatives, d.source, maintenant)) return std::move(*refus);
        ReponseWifi reponse = connecter(d, etat);
        // Every 401 is a failed guess (identifier, PIN or password); a refusal for another reason is
        // not. A success clears nothing: the identifier's ceiling bounds guessing however often its
        // owner logs in, and an address's count is its own; it makes the device and the address
        // known to the account, which then pass its ceiling while they do not fail it themselves.
        // Only a name an account bears counts toward an identifier's ceiling: invented names must
        // not crowd out the counts that matter.
        if (reponse.statut == 200) noter_reussite_connexion(etat.tentatives, d.source, maintenant);
        if (reponse.statut == 401) {
            const bool compte = trouver_compte_par_identifiant(etat.comptes, d.identifiant) != nullptr;
            const auto nom = compte ? std::optional<std::string_view>(d.identifiant) : std::nullopt;
            if (const auto attente = noter_echec_connexion(etat.tentatives, d.source, nom, maintenant))
                return reponse_trop_de_tentatives(*attente);
        }
        return reponse;
    };
}

TravailEtatWifi route_deconnexion(const RequeteWifi& requete, json) {
    return [jeton_porteur = requete.jeton_porteur](EtatHoteWifi& etat) {
        json revoques = json::array();
        if (!jeton_porteur.empty()) {
            for (auto& session : etat.sessions) {
                const auto jeton = lire_texte_opt(session, "token");
                if (jeton && !jeton->empty() && secrets_egaux(*jeton, jeton_porteur)) {
                    session["revoquee"] = true;
                    revoques.push_back(*jeton);
                }
            }
        }
        ReponseWifi reponse = reponse_json(200, json{{"ok", true}});
        // A log-out that revokes nothing writes nothing: anyone may send one, as often as they like.
        if (!revoques.empty())
            reponse.ecriture_etat = noter_changement_wifi(etat, json{{"revoquer", std::move(revoques)}});
        return reponse;
    };
}

TravailEtatWifi route_reconnexion(const RequeteWifi& requete, json corps) {
    const auto identifiant = normaliser_identifiant(lire_texte(corps, "identifiant"));
    return [identifiant, source = source_connexion(requete, corps, identifiant),
            secret = rogner_espaces_unicode(lire_texte(corps, "reconnect_secret")),
            appareil = lire_libelle_appareil(corps),
            id_appareil = lire_identifiant_appareil(corps)](EtatHoteWifi& etat) {
        const json* compte = trouver_compte_par_identifiant(etat.comptes, identifiant);
        if (!compte || !est_vrai(*compte, "actif"))
            return refus_reconnexion(
                "Votre session a été révoquée par le patron : demandez-lui une nouvelle invitation si "
                "besoin.");
        const auto attendu = lire_texte(*compte, "reconnect_secret");
        // A secret the owner revoked stays refused here, even when a snapshot brings it back.
        if (attendu.empty() || !secrets_egaux(secret, attendu) || secret_refuse(etat, attendu))
            return refus_reconnexion(
                "Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.");
        ReponseWifi reponse = ouvrir_session(etat, *compte, appareil, id_appareil);
        // The secret proves the device as well as a PIN does: it is known to the account from now.
        noter_reussite_connexion(etat.tentatives, source, maintenant_ms());
        return reponse;
    };
}

}  // namespace

void enregistrer_routes_sessions(TableRoutes& table) {
    // In place: each route changes the state only after its last refusal (see each one). Log-out
    // needs only the head's token: its body, whatever its length, is never read.
    const OptionsRoute en_place{.engagement = EngagementRoute::en_place};
    table.ajouter("GET", "/api/wifi/info", route_info, en_place);
    table.ajouter("GET", "/api/wifi/salt", route_sel, en_place);
    // A guess while its address or identifier waits is refused by the connection loop itself.
    table.ajouter("POST", "/api/wifi/login", route_connexion,
                  {.engagement = EngagementRoute::en_place, .refus_compteurs = refus_connexion});
    table.ajouter("POST", "/api/wifi/logout", route_deconnexion,
                  {.engagement = EngagementRoute::en_place, .corps_anonyme = 0});
    table.ajouter("POST", "/api/wifi/reconnexion", route_reconnexion, en_place);
}

}  // namespace zorvel
