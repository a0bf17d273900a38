#include "lan/snapshot.hpp"

#include <algorithm>

namespace zorvel {

using nlohmann::json;

namespace {

/// The value of `cle` when it has the JSON type `type`, taken out of the snapshot.
json* trouver(json& objet, const char* cle, json::value_t type) {
    if (!objet.is_object()) return nullptr;
    const auto it = objet.find(cle);
    return it != objet.end() && it->type() == type ? &*it : nullptr;
}

std::vector<json> en_liste(json&& tableau) {
    auto& elements = tableau.get_ref<json::array_t&>();
    return std::vector<json>(std::make_move_iterator(elements.begin()),
                             std::make_move_iterator(elements.end()));
}

}  // namespace

void rejouer_journal(std::map<std::string, TableHote>& tables, const std::vector<json>& journal) {
    for (const auto& entree : journal) {
        const auto table = lire_texte(entree, "table");
        if (table.empty()) continue;
        auto& lignes = tables.try_emplace(table).first->second;
        if (!lignes.est_liste()) continue;
        const auto type = lire_texte_opt(entree, "type");
        if (type == "delete") {
            lignes.supprimer(lire_texte(entree, "id"));
        } else if (type == "upsert" && entree.contains("record")) {
            const auto& record = entree["record"];
            lignes.ecrire(lire_texte(record, "id"), record);
        }
    }
}

std::optional<json> appliquer_snapshot(EtatHoteWifi& etat, json snapshot) {
    EtatHoteWifi nouveau;
    // Only the fields a snapshot may change are built aside; the rest is moved back untouched below.
    nouveau.app_nom = etat.app_nom;
    nouveau.app_version = etat.app_version;
    nouveau.identifiant_paquet = etat.identifiant_paquet;
    if (auto* v = trouver(snapshot, "app_nom", json::value_t::string))
        nouveau.app_nom = v->get<std::string>();
    if (auto* v = trouver(snapshot, "app_version", json::value_t::string))
        nouveau.app_version = v->get<std::string>();
    if (auto* v = trouver(snapshot, "identifiant_paquet", json::value_t::string))
        nouveau.identifiant_paquet = v->get<std::string>();

    auto* structure = trouver(snapshot, "structure", json::value_t::object);
    auto* comptes = etat.comptes_modifies ? nullptr : trouver(snapshot, "comptes", json::value_t::array);
    auto* invitations =
        etat.invitations_modifiees ? nullptr : trouver(snapshot, "invitations", json::value_t::array);
    auto* tables = trouver(snapshot, "tables", json::value_t::object);
    auto* tombstones = trouver(snapshot, "tombstones", json::value_t::array);

    std::vector<json> revoques;
    std::vector<json> sessions;
    if (comptes) {
        nouveau.comptes = en_liste(std::move(*comptes));
        sessions = etat.sessions;
        for (auto& session : sessions) {
            if (!session.is_object()) continue;
            const auto compte_id = lire_texte(session, "compte_id");
            const auto compte = std::find_if(nouveau.comptes.begin(), nouveau.comptes.end(),
                                             [&](const json& c) { return lire_texte(c, "id") == compte_id; });
            if (compte == nouveau.comptes.end() || !est_vrai(*compte, "actif")) {
                if (!est_vrai(session, "revoquee")) revoques.push_back(lire_texte(session, "token"));
                session["revoquee"] = true;
            }
        }
    }
    if (tables) {
        for (auto& [nom, valeur] : tables->get_ref<json::object_t&>())
            nouveau.tables.emplace(nom, TableHote(std::move(valeur)));
        rejouer_journal(nouveau.tables, etat.mutations);
    }
    if (structure) nouveau.structure = std::move(*structure);
    if (invitations) nouveau.invitations = en_liste(std::move(*invitations));
    if (tombstones) nouveau.tombstones = en_liste(std::move(*tombstones));
    json changement = {{"revoquer", revoques}};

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
    if (structure || tables || tombstones) marquer_donnees_changees(etat);

    if (revoques.empty()) return std::nullopt;
    return changement;
}

std::expected<TicketEtatWifi, std::string> appliquer_snapshot_et_relire(EtatHoteWifi& etat, json snapshot) {
    auto revocation = appliquer_snapshot(etat, std::move(snapshot));
    const auto relu = relire_etat_wifi(etat);
    if (!relu) return std::unexpected(relu.error());
    if (*relu) return programmer_etat_wifi(etat);
    return revocation ? noter_changement_wifi(etat, std::move(*revocation)) : 0;
}

}  // namespace zorvel
