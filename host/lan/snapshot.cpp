#include "lan/snapshot.hpp"

#include <algorithm>

#include "lan/fichier_etat.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

/// The row's `id` when it is a text; rows without one are never matched.
bool meme_id(const json& ligne, const std::string& id) { return lire_texte_opt(ligne, "id") == id; }

const json* trouver(const json& objet, const char* cle, json::value_t type) {
    if (!objet.is_object()) return nullptr;
    const auto it = objet.find(cle);
    return it != objet.end() && it->type() == type ? &*it : nullptr;
}

std::vector<json> en_liste(const json& tableau) { return std::vector<json>(tableau.begin(), tableau.end()); }

}  // namespace

void rejouer_journal(std::map<std::string, json>& tables, const std::vector<json>& journal) {
    for (const auto& entree : journal) {
        const auto table = lire_texte(entree, "table");
        if (table.empty()) continue;
        auto& lignes = tables.try_emplace(table, json::array()).first->second;
        if (!lignes.is_array()) continue;
        const auto type = lire_texte_opt(entree, "type");
        if (type == "delete") {
            const auto id = lire_texte(entree, "id");
            lignes.erase(
                std::remove_if(lignes.begin(), lignes.end(), [&](const json& l) { return meme_id(l, id); }),
                lignes.end());
        } else if (type == "upsert" && entree.contains("record")) {
            const auto& record = entree["record"];
            const auto id = lire_texte(record, "id");
            const auto it =
                std::find_if(lignes.begin(), lignes.end(), [&](const json& l) { return meme_id(l, id); });
            if (it != lignes.end())
                *it = record;
            else
                lignes.push_back(record);
        }
    }
}

void appliquer_snapshot(EtatHoteWifi& etat, const json& snapshot) {
    EtatHoteWifi nouveau;
    // Only the fields a snapshot may change are copied; the rest is moved back untouched below.
    nouveau.app_nom = etat.app_nom;
    nouveau.app_version = etat.app_version;
    nouveau.identifiant_paquet = etat.identifiant_paquet;
    if (const auto* v = trouver(snapshot, "app_nom", json::value_t::string))
        nouveau.app_nom = v->get<std::string>();
    if (const auto* v = trouver(snapshot, "app_version", json::value_t::string))
        nouveau.app_version = v->get<std::string>();
    if (const auto* v = trouver(snapshot, "identifiant_paquet", json::value_t::string))
        nouveau.identifiant_paquet = v->get<std::string>();

    const auto* structure = trouver(snapshot, "structure", json::value_t::object);
    const auto* comptes =
        etat.comptes_modifies ? nullptr : trouver(snapshot, "comptes", json::value_t::array);
    const auto* invitations =
        etat.invitations_modifiees ? nullptr : trouver(snapshot, "invitations", json::value_t::array);
    const auto* tables = trouver(snapshot, "tables", json::value_t::object);
    const auto* tombstones = trouver(snapshot, "tombstones", json::value_t::array);

    bool revocation = false;
    std::vector<json> sessions;
    if (comptes) {
        nouveau.comptes = en_liste(*comptes);
        sessions = etat.sessions;
        for (auto& session : sessions) {
            if (!session.is_object()) continue;
            const auto compte_id = lire_texte(session, "compte_id");
            const auto compte = std::find_if(nouveau.comptes.begin(), nouveau.comptes.end(),
                                             [&](const json& c) { return lire_texte(c, "id") == compte_id; });
            if (compte == nouveau.comptes.end() || !est_vrai(*compte, "actif")) {
                if (!est_vrai(session, "revoquee")) revocation = true;
                session["revoquee"] = true;
            }
        }
    }
    if (tables) {
        for (const auto& [nom, valeur] : tables->items()) nouveau.tables.emplace(nom, valeur);
        rejouer_journal(nouveau.tables, etat.mutations);
    }

    if (structure) nouveau.structure = *structure;
    if (invitations) nouveau.invitations = en_liste(*invitations);
    if (tombstones) nouveau.tombstones = en_liste(*tombstones);

    // Commit: moves of values already built, none of which can throw.
    etat.app_nom = std::move(nouveau.app_nom);
    etat.app_version = std::move(nouveau.app_version);
    etat.identifiant_paquet = std::move(nouveau.identifiant_paquet);
    if (structure) etat.structure = std::move(nouveau.structure);
    if (comptes) {
        etat.comptes = std::move(nouveau.comptes);
        etat.sessions = std::move(sessions);
    }
    if (invitations) etat.invitations = std::move(nouveau.invitations);
    if (tables) etat.tables = std::move(nouveau.tables);
    if (tombstones) etat.tombstones = std::move(nouveau.tombstones);
    ++etat.revision;

    if (revocation) persister_etat_wifi(etat);
}

}  // namespace zorvel
