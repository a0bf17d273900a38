#include "lan/routes/donnees.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "lan/fichier_etat.hpp"
#include "lan/routes/commun.hpp"
#include "lan/routes/sessions.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

void retirer_tombstones(std::vector<json>& tombstones, const std::string& table, const std::string& id) {
    std::erase_if(tombstones,
                  [&](const json& t) { return texte_egal(t, "table", table) && texte_egal(t, "id", id); });
}

ReponseWifi appliquer_upsert(EtatHoteWifi& etat, const json& corps, const std::string& table,
                             const std::string& op_uuid, const std::string& utilisateur,
                             const std::string& maintenant) {
    const auto record_it = corps.find("record");
    if (record_it == corps.end() || !record_it->is_object())
        return reponse_erreur(400, "Enregistrement manquant.");
    const auto id = lire_texte(*record_it, "id");
    if (id.empty()) return reponse_erreur(400, "Identifiant d'enregistrement manquant.");

    // The table exists: only tables of the owner's snapshot are accepted.
    json& table_json = etat.tables.at(table);
    if (!table_json.is_array())
        return reponse_erreur(400, "Table invalide sur l'appareil maître : ce n'est pas une liste.");
    auto& lignes = table_json.get_ref<json::array_t&>();

    const auto base = lire_entier(corps, "base_version");
    const bool force = est_vrai(corps, "force");
    auto ligne =
        std::find_if(lignes.begin(), lignes.end(), [&](const json& l) { return texte_egal(l, "id", id); });
    std::uint64_t version = 1;
    std::string cree_le = maintenant;
    if (ligne != lignes.end()) {
        const std::uint64_t stockee = lire_entier(*ligne, "version_enregistrement").value_or(1);
        if (base && !force && *base < stockee)
            return reponse_json(409,
                                json{{"conflict", true},
                                     {"current", *ligne},
                                     {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                     {"ok", false},
                                     {"revision", etat.revision}});
        version = std::max(stockee, base.value_or(0)) + 1;
        cree_le = lire_texte_opt(*ligne, "cree_le").value_or(maintenant);
    }

    json copie = *record_it;
    copie["version_enregistrement"] = version;
    copie["op_uuid"] = op_uuid;
    copie["cree_le"] = cree_le;
    copie["modifie_le"] = maintenant;
    copie["est_formation"] = false;
    json entree = {{"op_uuid", op_uuid},
                   {"record", copie},
                   {"table", table},
                   {"type", "upsert"},
                   {"utilisateur", utilisateur}};
    json reponse = {{"ok", true}, {"record", copie}, {"revision", etat.revision + 1}};
    std::string op = op_uuid;
    // Everything that may fail is done above; the steps below only move values into room already
    // reserved, so the row, its tombstone, the op_uuid, the log entry and the revision change together.
    const auto position = ligne - lignes.begin();
    lignes.reserve(lignes.size() + 1);
    ligne = lignes.begin() + position;  // the room reserved may have moved the rows
    etat.applied_op_uuids.reserve(etat.applied_op_uuids.size() + 1);
    etat.mutations.reserve(etat.mutations.size() + 1);

    if (ligne != lignes.end())
        *ligne = std::move(copie);
    else
        lignes.push_back(std::move(copie));
    retirer_tombstones(etat.tombstones, table, id);
    etat.applied_op_uuids.push_back(std::move(op));
    if (etat.applied_op_uuids.size() > OP_UUIDS_MAX)
        etat.applied_op_uuids.erase(etat.applied_op_uuids.begin(),
                                    etat.applied_op_uuids.end() - static_cast<std::ptrdiff_t>(OP_UUIDS_MAX));
    etat.mutations.push_back(std::move(entree));
    ++etat.revision;
    ReponseWifi acquittement = reponse_json(200, reponse);
    acquittement.ecriture_etat = programmer_etat_wifi(etat);
    return acquittement;
}

ReponseWifi appliquer_suppression(EtatHoteWifi& etat, const json& corps, const std::string& table,
                                  const std::string& op_uuid, const std::string& utilisateur,
                                  const std::string& maintenant) {
    const auto id = lire_texte(corps, "id");
    if (id.empty()) return reponse_erreur(400, "Identifiant à supprimer manquant.");
    json tombstone = {{"deleted_at", maintenant}, {"deleted_by", utilisateur}, {"id", id}, {"table", table}};
    json entree = {
        {"id", id}, {"op_uuid", op_uuid}, {"table", table}, {"type", "delete"}, {"utilisateur", utilisateur}};
    std::string op = op_uuid;
    etat.tombstones.reserve(etat.tombstones.size() + 1);
    etat.applied_op_uuids.reserve(etat.applied_op_uuids.size() + 1);
    etat.mutations.reserve(etat.mutations.size() + 1);

    if (json& lignes = etat.tables.at(table); lignes.is_array())
        lignes.erase(std::remove_if(lignes.begin(), lignes.end(),
                                    [&](const json& l) { return texte_egal(l, "id", id); }),
                     lignes.end());
    retirer_tombstones(etat.tombstones, table, id);
    etat.tombstones.push_back(std::move(tombstone));
    // A delete does not cut the list; the next upsert does.
    etat.applied_op_uuids.push_back(std::move(op));
    etat.mutations.push_back(std::move(entree));
    ++etat.revision;
    ReponseWifi acquittement = reponse_json(200, json{{"ok", true}, {"revision", etat.revision}});
    acquittement.ecriture_etat = programmer_etat_wifi(etat);
    return acquittement;
}

}  // namespace

std::string corps_snapshot(const EtatHoteWifi& etat, const json& compte) {
    // The same bytes as dumping {compte, ok, revision, structure, tables, tombstones} as one value,
    // written piece by piece from the state: copying the owner's tables into a reply value first
    // would double the time the lock is held for the largest reply of the host. Every value is
    // still written by the JSON library; only the fixed keys, already in sorted order, are literal.
    std::string corps = R"({"compte":)";
    corps += ecrire_json(copier_compte_sans_secrets(compte));
    corps += R"(,"ok":true,"revision":)";
    corps += std::to_string(etat.revision);
    corps += R"(,"structure":)";
    corps += ecrire_json(etat.structure);
    corps += R"(,"tables":{)";
    bool premiere = true;
    for (const auto& [nom, lignes] : etat.tables) {  // byte order, as the library sorts object keys
        if (!premiere) corps += ',';
        premiere = false;
        corps += ecrire_json(json(nom));
        corps += ':';
        corps += ecrire_json(lignes);
    }
    corps += R"(},"tombstones":[)";
    for (std::size_t i = 0; i < etat.tombstones.size(); ++i) {
        if (i > 0) corps += ',';
        corps += ecrire_json(etat.tombstones[i]);
    }
    corps += "]}";
    return corps;
}

ReponseWifi route_snapshot(const RequeteWifi& requete, EtatHoteWifi& etat) {
    auto porteur = verifier_session_porteur(etat, requete.jeton_porteur);
    if (!porteur) return reponse_erreur(401, porteur.error());
    return reponse_http(200, TYPE_JSON, corps_snapshot(etat, porteur->compte));
}

ReponseWifi route_mutation(const RequeteWifi& requete, EtatHoteWifi& etat) {
    auto porteur = verifier_session_porteur(etat, requete.jeton_porteur);
    if (!porteur) return reponse_erreur(401, porteur.error());
    // Read only once the caller is known: a body of up to 4 MiB from anyone on the network must not
    // be parsed while the lock is held.
    const json corps = lire_corps_json(requete.corps);
    const auto type = lire_texte(corps, "type");
    const auto table = lire_texte(corps, "table");
    const auto op_uuid = lire_texte(corps, "op_uuid");
    // The role as the owner holds it now, not as it was when the session opened.
    const auto role = lire_texte_opt(porteur->compte, "role").value_or("lecteur");
    auto utilisateur = lire_texte_opt(porteur->compte, "identifiant").value_or("collab");

    if (role == "lecteur") return reponse_erreur(403, "Rôle Lecteur : accès strictement en lecture seule.");
    if (type == "delete" && role == "operateur")
        return reponse_erreur(403,
                              "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
    if (table.empty() || op_uuid.empty())
        return reponse_erreur(400, "Paramètres de mutation incomplets (table/op_uuid).");
    // Collaborators write only into the owner's module tables: a name from a device must never
    // reach the owner's accounts, settings or journal through the pending log.
    if (!etat.tables.contains(table)) return reponse_erreur(403, "Table non autorisée.");
    if (std::find(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end(), op_uuid) !=
        etat.applied_op_uuids.end())
        return reponse_json(200, json{{"idempotent", true}, {"ok", true}, {"revision", etat.revision}});

    const auto maintenant = horodatage_iso_utc();
    if (type == "upsert") return appliquer_upsert(etat, corps, table, op_uuid, utilisateur, maintenant);
    if (type == "delete") return appliquer_suppression(etat, corps, table, op_uuid, utilisateur, maintenant);
    return reponse_erreur(400, "Type de mutation inconnu.");
}

void enregistrer_routes_donnees(TableRoutes& table) {
    // In place: a copy of the owner's tables at every request would cost more than the work itself.
    table.ajouter("GET", "/api/wifi/snapshot", route_snapshot, EngagementRoute::en_place);
    table.ajouter("POST", "/api/wifi/mutate", route_mutation, EngagementRoute::en_place);
}

}  // namespace zorvel
