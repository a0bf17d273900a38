/*
 * Holds the LAN host's state rules: which sessions and join requests still count, the bounded
 * lists of operation ids, tombstones, sessions and refused secrets, the discovery copy and the
 * owner's status reply. Times are milliseconds from maintenant_ms, and ages go through ecart, so a
 * clock set back never makes anything older. Each bounded list is kept oldest first, so trimming
 * always cuts from the front. The functions that take the state expect the caller to hold its lock
 * (lire_etat or modifier_etat); only lire_decouverte runs without it, reading what
 * publier_decouverte last stored.
 */
#include "lan/etat.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "json/champs.hpp"
#include "lan/invitations.hpp"
#include "platform/plateforme.hpp"
#include "texte/hex.hpp"

namespace zorvel {

using nlohmann::json;

// The flag starts false and the state starts with the defaults of EtatHoteWifi, each in its own
// shared allocation so every host thread can hold a reference.
WifiRuntime creer_wifi_runtime() {
    return WifiRuntime{std::make_shared<std::atomic<bool>>(false), std::make_shared<EtatHotePartage>()};
}

void marquer_donnees_changees(EtatHoteWifi& etat) { etat.generation_donnees = nouvelle_generation(); }

std::uint64_t maintenant_ms() {
    const std::int64_t t = plateforme::maintenant_ms();
    // The platform clock is signed: any reading at or before zero becomes 0, e.g. -5 gives 0.
    return t > 0 ? static_cast<std::uint64_t>(t) : 0;
}

namespace {

/// now − then, 0 when `then` lies in the future (a clock set back must not make anything "older").
std::uint64_t ecart(std::uint64_t maintenant, std::uint64_t avant) {
    // E.g. ecart(1000, 1500) is 0, not a wrapped-around huge value.
    return maintenant > avant ? maintenant - avant : 0;
}

}  // namespace

bool est_session_vivante(const json& session, std::uint64_t maintenant) {
    // A missing expiry or activity time counts as dead. A session expiring exactly at `maintenant`
    // is dead. Idle time exactly at the limit is still live: activity 1000 and now 301000 give
    // 300000, live; now 301001 is dead.
    if (est_vrai(session, "revoquee")) return false;
    const auto expire = lire_entier(session, "expire_le_ms");
    if (!expire || maintenant >= *expire) return false;
    const auto activite = lire_entier(session, "derniere_activite_ms");
    if (!activite) return false;
    return ecart(maintenant, *activite) <= INACTIVITE_MAX_SESSION_MS;
}

std::vector<json> filtrer_sessions_non_expirees(const std::vector<json>& sessions, std::uint64_t maintenant) {
    std::vector<json> gardees;
    for (const auto& s : sessions) {
        const auto expire = lire_entier(s, "expire_le_ms");
        // Idle time is ignored here: a session idle past five minutes survives the reload until it
        // expires or is revoked.
        if (!est_vrai(s, "revoquee") && expire && *expire > maintenant) gardees.push_back(s);
    }
    return gardees;
}

std::vector<json> filtrer_sessions_vivantes(const std::vector<json>& sessions, std::uint64_t maintenant) {
    std::vector<json> vivantes;
    for (const auto& s : sessions)
        if (est_session_vivante(s, maintenant)) vivantes.push_back(s);
    return vivantes;
}

std::vector<json> sessions_par_appareil(const std::vector<json>& sessions, std::uint64_t maintenant) {
    // The newest live session of each (account, device): the later one in creation order wins.
    std::map<std::pair<std::string, std::string>, std::size_t> derniere;
    // Later indices overwrite earlier ones for the same (account, device), so each key ends up
    // holding the index of its newest live session.
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto appareil = lire_texte(sessions[i], "appareil");
        if (est_identifiant_appareil(appareil) && est_session_vivante(sessions[i], maintenant))
            derniere[{lire_texte(sessions[i], "compte_id"), appareil}] = i;
    }
    std::vector<json> listees;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto& s = sessions[i];
        if (!est_session_vivante(s, maintenant)) continue;
        const auto appareil = lire_texte(s, "appareil");
        // at() cannot throw: a live session with a valid device id was recorded in the first pass
        // under this very key. Sessions without a device id skip the check and are each listed.
        if (est_identifiant_appareil(appareil) && derniere.at({lire_texte(s, "compte_id"), appareil}) != i)
            continue;
        listees.push_back(s);
    }
    return listees;
}

std::vector<json> filtrer_demandes_en_attente(const std::vector<json>& demandes, std::uint64_t maintenant) {
    std::vector<json> en_attente;
    for (const auto& d : demandes) {
        const auto cree = lire_entier(d, "cree_le_ms");
        // The status must be exactly "en_attente"; a request with no creation time is dropped, and
        // one exactly AGE_MAX_DEMANDE_MS old is still kept.
        if (lire_texte_opt(d, "statut") == "en_attente" && cree &&
            ecart(maintenant, *cree) <= AGE_MAX_DEMANDE_MS)
            en_attente.push_back(d);
    }
    return en_attente;
}

void retenir_op_uuid(std::vector<std::string>& applied, std::string op_uuid) {
    applied.push_back(std::move(op_uuid));
    // No duplicate check is made. With 1001 ids, the first one is erased and the newest 1000 stay
    // in order.
    if (applied.size() > OP_UUIDS_MAX)
        applied.erase(applied.begin(), applied.end() - static_cast<std::ptrdiff_t>(OP_UUIDS_MAX));
}

void ajouter_tombstone(std::vector<json>& tombstones, json tombstone) {
    // Compared in place: a replay adds thousands of tombstones, each against the whole list.
    const auto texte = [](const json& objet, std::string_view cle) -> const json* {
        if (!objet.is_object()) return nullptr;
        const auto it = objet.find(cle);
        return it != objet.end() && it->is_string() ? &*it : nullptr;
    };
    // Two missing values count as equal, so tombstones lacking a table or an id also replace one
    // another.
    const auto egaux = [](const json* a, const json* b) { return a == b || (a && b && *a == *b); };
    const json* table = texte(tombstone, "table");
    const json* id = texte(tombstone, "id");
    // The old entry is removed before the push so that the new one ends up last and the list stays
    // oldest first.
    std::erase_if(tombstones, [&](const json& t) {
        return egaux(texte(t, "table"), table) && egaux(texte(t, "id"), id);
    });
    tombstones.push_back(std::move(tombstone));
    if (tombstones.size() > TOMBSTONES_MAX)
        tombstones.erase(tombstones.begin(), tombstones.end() - static_cast<std::ptrdiff_t>(TOMBSTONES_MAX));
}

std::vector<std::string> ajouter_session(EtatHoteWifi& etat, json session, std::uint64_t maintenant) {
    std::vector<std::string> revoques;
    const auto compte_id = lire_texte(session, "compte_id");
    std::size_t vivantes = 0;
    // Counts this account's live sessions before the new one is added.
    for (const auto& s : etat.sessions)
        if (lire_texte(s, "compte_id") == compte_id && est_session_vivante(s, maintenant)) ++vivantes;
    // Oldest first: the list is in creation order.
    for (auto& s : etat.sessions) {
        // Revokes from the front until fewer than the limit remain, so with the new session the
        // account holds at most the limit. E.g. 10 live: the oldest is revoked, 9 remain, plus the
        // new one makes 10. Revoked sessions stay in the list.
        if (vivantes < SESSIONS_VIVANTES_PAR_COMPTE) break;
        if (lire_texte(s, "compte_id") != compte_id || !est_session_vivante(s, maintenant)) continue;
        s["revoquee"] = true;
        revoques.push_back(lire_texte(s, "token"));
        --vivantes;
    }
    etat.sessions.push_back(std::move(session));
    // The count is taken after the revocations, so the sessions just revoked count as no longer
    // live.
    std::size_t echues = 0;
    for (const auto& s : etat.sessions)
        if (!est_session_vivante(s, maintenant)) ++echues;
    if (echues > SESSIONS_ECHUES_GARDEES) {
        std::size_t a_oublier = echues - SESSIONS_ECHUES_GARDEES;
        // erase_if visits in creation order, so the oldest non-live sessions go first; live ones
        // are never removed here.
        std::erase_if(etat.sessions, [&](const json& s) {
            if (a_oublier == 0 || est_session_vivante(s, maintenant)) return false;
            --a_oublier;
            return true;
        });
    }
    return revoques;
}

std::string generer_jeton_session() {
    // 32 random bytes give the 64 hex digits.
    std::array<std::uint8_t, 32> octets{};
    plateforme::octets_aleatoires(octets);
    return hex_minuscules(octets);
}

void noter_compte_modifie(EtatHoteWifi& etat, const std::string& id) {
    etat.comptes_modifies = true;
    ++etat.comptes_gen;
    // The generation rises on every call, even when the id was already listed; the id itself is
    // kept only once.
    if (std::find(etat.comptes_modifies_ids.begin(), etat.comptes_modifies_ids.end(), id) ==
        etat.comptes_modifies_ids.end())
        etat.comptes_modifies_ids.push_back(id);
}

void noter_invitations_modifiees(EtatHoteWifi& etat) {
    etat.invitations_modifiees = true;
    ++etat.invitations_gen;
}

void refuser_secret(EtatHoteWifi& etat, const std::string& secret) {
    // An empty secret is ignored, and a secret already refused is not added twice. The list grows
    // by one at most, so erasing one entry keeps it at the limit.
    if (secret.empty() || secret_refuse(etat, secret)) return;
    etat.secrets_refuses.push_back(secret);
    if (etat.secrets_refuses.size() > SECRETS_REFUSES_MAX)
        etat.secrets_refuses.erase(etat.secrets_refuses.begin());
}

bool secret_refuse(const EtatHoteWifi& etat, std::string_view secret) {
    return std::find(etat.secrets_refuses.begin(), etat.secrets_refuses.end(), secret) !=
           etat.secrets_refuses.end();
}

json creer_session(const json& compte, const std::string& device_label, std::uint64_t maintenant,
                   const std::string& appareil) {
    // An account without a role gets ROLE_PAR_DEFAUT.
    auto role = lire_texte_opt(compte, "role");
    json session{
        {"token", generer_jeton_session()},
        {"compte_id", lire_texte(compte, "id")},
        {"identifiant", lire_texte(compte, "identifiant")},
        {"nom_complet", lire_texte(compte, "nom_complet")},
        {"role", role ? *role : std::string(ROLE_PAR_DEFAUT)},
        {"device_label", device_label},
        {"cree_le_ms", maintenant},
        {"derniere_activite_ms", maintenant},
        {"expire_le_ms", maintenant + DUREE_SESSION_MS},
        {"revoquee", false},
    };
    // Without a valid device id the session has no "appareil" key, and sessions_par_appareil then
    // lists it on its own.
    if (est_identifiant_appareil(appareil)) session["appareil"] = appareil;
    return session;
}

// dump(-1) is compact, and the replace handler keeps invalid UTF-8 in a name from throwing. A
// missing organisation name falls back to "Mon Entreprise".
std::string corps_info_wifi(const EtatHoteWifi& etat) {
    // The one API reply without `ok`: hosts are recognised by the text "mode_principal":true.
    return json{{"app_nom", etat.app_nom},
                {"app_version", etat.app_version},
                {"mode_principal", true},
                {"revision", etat.revision},
                {"structure_nom", lire_texte_opt(etat.structure, "nomOrganisme").value_or("Mon Entreprise")}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

void publier_decouverte(EtatHotePartage& partage) {
    // The whole copy is built under the state lock, before the discovery lock is taken.
    const auto& etat = partage.etat;
    auto infos = std::make_shared<InfosDecouverte>();
    infos->info = corps_info_wifi(etat);
    infos->paquet = etat.identifiant_paquet;
    infos->structure_nom = lire_texte_opt(etat.structure, "nomOrganisme").value_or("Mon Entreprise");
    infos->ip = etat.ip;
    infos->port = etat.port;
    for (const auto& invitation : etat.invitations) {
        // Expiry is checked when a datagram comes: only the status here (time 0 passes every expiry).
        const auto code = lire_texte_opt(invitation, "code");
        if (!code || !invitation_utilisable(invitation, 0)) continue;
        // An invitation with no expiry is published with 0.
        infos->codes.emplace_back(*code, lire_entier(invitation, "expire_le_ms").value_or(0));
    }
    // The discovery lock covers only the pointer swap; readers that already hold the previous copy
    // keep it alive.
    std::lock_guard garde(partage.verrou_decouverte);
    partage.decouverte = std::move(infos);
}

std::shared_ptr<const InfosDecouverte> lire_decouverte(EtatHotePartage& partage) {
    std::lock_guard garde(partage.verrou_decouverte);
    // The shared pointer is copied under the lock, so the caller can keep using it after a later
    // publication replaces it.
    return partage.decouverte;
}

std::string construire_etat_serveur(const EtatHoteWifi& etat, bool actif) {
    const auto sessions = sessions_par_appareil(etat.sessions, maintenant_ms());
    // The base URL is empty while the host is not running.
    const std::string url_base =
        actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : std::string{};
    const auto demandes = filtrer_demandes_en_attente(etat.demandes, maintenant_ms());
    json statut = {
        {"actif", actif},       {"demandes", demandes},      {"ip", etat.ip},
        {"port", etat.port},    {"revision", etat.revision}, {"sessions", sessions},
        {"url_base", url_base},
    };
    // For the owner's screen: the damaged state file this start set aside.
    if (!etat.avertissement.empty()) statut["avertissement"] = etat.avertissement;
    // For the owner's screen: identifiers that wrong PINs from other devices left waiting.
    if (auto bloques = comptes_bloques(etat.tentatives, maintenant_ms()); !bloques.empty())
        statut["comptes_bloques"] = std::move(bloques);
    return ecrire_json(statut);
}

}  // namespace zorvel
