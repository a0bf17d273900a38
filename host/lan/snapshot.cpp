#include "lan/snapshot.hpp"

#include <algorithm>
#include <set>

#include "json/champs.hpp"
#include "lan/identifiants.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

/// The value of `cle` when it has the JSON type `type`, to be taken out of the snapshot.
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

bool meme_paire(const json& tombstone, const std::string& table, const std::string& id) {
    return lire_texte_opt(tombstone, "table") == table && lire_texte_opt(tombstone, "id") == id;
}

/// The keys the host itself changes on an account (a first access, a new reconnection secret).
constexpr const char* CLES_DE_L_HOTE[] = {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex", "premier_acces",
                                          "reconnect_secret"};

}  // namespace

void rejouer_journal(std::map<std::string, TableHote>& tables, std::vector<json>& tombstones,
                     const std::vector<EntreeAttentePartagee>& journal, const std::vector<json>& connues) {
    for (const auto& partagee : journal) {
        const json& entree = partagee->valeur;
        const auto table = lire_texte(entree, "table");
        const auto it = tables.find(table);
        if (table.empty() || it == tables.end() || !it->second.est_liste()) continue;
        auto& lignes = it->second;
        const auto type = lire_texte_opt(entree, "type");
        if (type == "delete") {
            const auto id = lire_texte(entree, "id");
            lignes.supprimer(id);
            const auto connue = std::find_if(connues.rbegin(), connues.rend(),
                                             [&](const json& t) { return meme_paire(t, table, id); });
            ajouter_tombstone(
                tombstones,
                connue != connues.rend()
                    ? *connue
                    : json{{"deleted_at", horodatage_iso_utc()},
                           {"deleted_by", lire_texte_opt(entree, "utilisateur").value_or("collab")},
                           {"id", id},
                           {"op_uuid", lire_texte(entree, "op_uuid")},
                           {"table", table}});
        } else if (type == "upsert" && entree.contains("record")) {
            const auto& record = entree["record"];
            const auto id = lire_texte(record, "id");
            // The row the host stored for this entry: the same bytes, written once.
            if (partagee->ligne && partagee->ligne->id == id)
                lignes.ecrire_ligne(id, partagee->ligne);
            else
                lignes.ecrire(id, record);
            std::erase_if(tombstones, [&](const json& t) { return meme_paire(t, table, id); });
        }
    }
}

void noter_remplacees(const CopieRemplacee& remplacee) {
    for (const auto& [nom, ancienne] : remplacee.tables) {
        const auto nouvelle = remplacee.nouvelles.find(nom);
        noter_table_remplacee(ancienne, nouvelle == remplacee.nouvelles.end() ? nullptr : &nouvelle->second,
                              remplacee.generation);
    }
}

std::vector<json> fusionner_comptes(std::vector<json> comptes, const std::vector<json>& hote,
                                    const std::vector<std::string>& modifies) {
    for (auto& compte : comptes) {
        if (!compte.is_object()) continue;
        const auto id = lire_texte_opt(compte, "id");
        if (!id || std::find(modifies.begin(), modifies.end(), *id) == modifies.end()) continue;
        const auto sien = std::find_if(hote.begin(), hote.end(),
                                       [&](const json& c) { return lire_texte_opt(c, "id") == *id; });
        if (sien == hote.end() || !sien->is_object()) continue;
        for (const char* cle : CLES_DE_L_HOTE) {
            if (const auto v = sien->find(cle); v != sien->end())
                compte[cle] = *v;
            else
                compte.erase(cle);
        }
    }
    return comptes;
}

namespace {

/// `cle` of the snapshot when it is an object: name → text.
std::optional<std::map<std::string, std::string>> textes_par_table(const json& snapshot, const char* cle,
                                                                   bool& invalide) {
    if (!snapshot.is_object()) return std::nullopt;
    const auto it = snapshot.find(cle);
    if (it == snapshot.end()) return std::nullopt;
    std::map<std::string, std::string> resultat;
    if (!it->is_object()) {
        invalide = true;
        return resultat;
    }
    for (const auto& [nom, valeur] : it->items()) {
        if (!valeur.is_string() || valeur.get_ref<const std::string&>().empty())
            invalide = true;
        else
            resultat.emplace(nom, valeur.get<std::string>());
    }
    return resultat;
}

bool a_des_confirmees(const BaseSnapshot& base, const std::string& table) {
    const auto it = base.confirmees.lower_bound({table, std::string()});
    return it != base.confirmees.end() && it->first.first == table;
}

}  // namespace

std::optional<std::string> refus_snapshot(const EtatHoteWifi& etat, const SnapshotLu& snapshot) {
    bool invalide = false;
    const auto gardees = textes_par_table(snapshot.valeur, "tables_gardees", invalide);
    textes_par_table(snapshot.valeur, "jetons_tables", invalide);
    if (invalide)
        return "Snapshot JSON invalide : tables_gardees et jetons_tables attendent des textes par table.";
    if (!gardees) return std::nullopt;
    for (const auto& [nom, jeton] : *gardees) {
        if (snapshot.tables && snapshot.tables->contains(nom)) continue;  // sent as well: the rows sent count
        const auto detenu = etat.base.jetons.find(nom);
        if (detenu == etat.base.jetons.end() || detenu->second != jeton || !etat.base.tables.contains(nom) ||
            a_des_confirmees(etat.base, nom))
            return "Snapshot partiel refusé : la table « " + nom +
                   " » n'est plus celle que le poste du patron a envoyée ; il doit l'envoyer entière.";
    }
    return std::nullopt;
}

std::optional<json> appliquer_snapshot(EtatHoteWifi& etat, json snapshot) {
    return appliquer_snapshot(etat, snapshot_de_json(std::move(snapshot)));
}

std::optional<json> appliquer_snapshot(EtatHoteWifi& etat, SnapshotLu lu, CopieRemplacee* remplacee) {
    json& snapshot = lu.valeur;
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
    auto* comptes = trouver(snapshot, "comptes", json::value_t::array);
    auto* invitations = trouver(snapshot, "invitations", json::value_t::array);
    bool invalide = false;
    const auto gardees = textes_par_table(snapshot, "tables_gardees", invalide);
    const auto jetons = textes_par_table(snapshot, "jetons_tables", invalide);
    // Kept tables without any sent: the sent ones are none.
    if (gardees && !lu.tables) lu.tables.emplace();
    auto* tables = lu.tables ? &*lu.tables : nullptr;
    auto* tombstones = trouver(snapshot, "tombstones", json::value_t::array);

    // The base is built aside too, but for the tables it keeps (pointers, taken below).
    if (!comptes) nouveau.base.comptes = etat.base.comptes;
    if (!invitations) nouveau.base.invitations = etat.base.invitations;
    if (!tombstones) nouveau.base.tombstones = etat.base.tombstones;
    if (!tables) {
        nouveau.base.tables = etat.base.tables;
        nouveau.base.jetons = etat.base.jetons;
        nouveau.base.confirmees = etat.base.confirmees;
    }
    std::vector<json> revoques;
    std::vector<json> sessions;
    if (comptes) {
        nouveau.base.comptes = en_liste(std::move(*comptes));
        nouveau.comptes = fusionner_comptes(nouveau.base.comptes, etat.comptes, etat.comptes_modifies_ids);
        // The owner's deactivation or removal takes effect at once, host changes pending or not.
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
    if (invitations) {
        nouveau.base.invitations = en_liste(std::move(*invitations));
        if (!etat.invitations_modifiees) nouveau.invitations = nouveau.base.invitations;
    }
    if (tombstones) nouveau.base.tombstones = en_liste(std::move(*tombstones));
    std::vector<std::string> deplacees;
    if (tables) {
        // Confirmed writes are in the owner's tables now (a kept table has none: refus_snapshot).
        nouveau.base.confirmees.clear();
        nouveau.base.tables.clear();
        nouveau.base.jetons.clear();
        for (auto& [nom, table] : *tables) {
            nouveau.base.tables.emplace(nom, table.vue());
            if (jetons)
                if (const auto j = jetons->find(nom); j != jetons->end())
                    nouveau.base.jetons.emplace(nom, j->second);
            nouveau.tables.emplace(nom, std::move(table));
        }
        // Kept: the owner's rows of its earlier push, the pending log laid on them below. One the
        // host does not hold under that text goes rather than being kept blind. One no pending
        // write names is the host's table as it stands, moved over when the push is committed
        // (indexing a large club's table again would hold the devices' requests back).
        std::set<std::string> en_attente;
        if (gardees)
            for (const auto& e : etat.mutations.entrees()) en_attente.insert(lire_texte(e->valeur, "table"));
        if (gardees)
            for (const auto& [nom, jeton] : *gardees) {
                const auto base = etat.base.tables.find(nom);
                const auto detenu = etat.base.jetons.find(nom);
                if (nouveau.tables.contains(nom) || base == etat.base.tables.end() ||
                    detenu == etat.base.jetons.end() || detenu->second != jeton)
                    continue;
                nouveau.base.tables.emplace(nom, base->second);
                nouveau.base.jetons.emplace(nom, jeton);
                if (!en_attente.contains(nom) && etat.tables.contains(nom))
                    deplacees.push_back(nom);
                else
                    nouveau.tables.emplace(nom, TableHote(base->second));
            }
    }
    if (tables || tombstones) {
        // The owner's copy wins for every row no pending write touches; every write the owner has
        // not pulled yet stays visible, its tombstone with it.
        if (!tables)
            for (const auto& [nom, table] : etat.tables) nouveau.tables.emplace(nom, table);
        nouveau.tombstones = tombstones ? nouveau.base.tombstones : etat.tombstones;
        rejouer_journal(nouveau.tables, nouveau.tombstones, etat.mutations.entrees(), etat.tombstones);
    }
    if (structure) nouveau.structure = std::move(*structure);
    json changement = {{"revoquer", revoques}};
    // The owner's "Réactiver": an account active again starts with no failed log-ins counted.
    std::vector<std::string> reactives;
    if (comptes)
        for (const auto& compte : nouveau.comptes) {
            if (!est_vrai(compte, "actif")) continue;
            const json* avant = nullptr;
            for (const auto& ancien : etat.comptes)
                if (lire_texte(ancien, "id") == lire_texte(compte, "id")) avant = &ancien;
            if (avant && !est_vrai(*avant, "actif"))
                reactives.push_back(normaliser_identifiant(lire_texte(compte, "identifiant")));
        }

    // What the tables the push leaves hold, for noting what the replaced ones held that they do not:
    // older generations' replies may still send those rows.
    std::map<std::string, VueTable> nouvelles;
    if (tables || tombstones) {
        for (const auto& [nom, table] : nouveau.tables) nouvelles.emplace(nom, table.vue());
        for (const auto& nom : deplacees) nouvelles.emplace(nom, etat.tables.at(nom).vue());
    }
    CopieRemplacee ici;
    CopieRemplacee& remplacees = remplacee ? *remplacee : ici;

    // Commit: moves of values already built, none of which can throw.
    etat.app_nom = std::move(nouveau.app_nom);
    etat.app_version = std::move(nouveau.app_version);
    etat.identifiant_paquet = std::move(nouveau.identifiant_paquet);
    if (remplacee) remplacee->base = std::move(etat.base);
    etat.base = std::move(nouveau.base);
    if (structure) etat.structure = std::move(nouveau.structure);
    if (comptes) {
        etat.comptes = std::move(nouveau.comptes);
        etat.sessions = std::move(sessions);
        for (const auto& identifiant : reactives) oublier_echecs_identifiant(etat.tentatives, identifiant);
    }
    if (invitations && !etat.invitations_modifiees) etat.invitations = std::move(nouveau.invitations);
    if (tables || tombstones) {
        for (const auto& nom : deplacees) nouveau.tables.insert(etat.tables.extract(nom));
        remplacees.generation = derniere_generation();
        remplacees.nouvelles = std::move(nouvelles);
        remplacees.tables = std::move(etat.tables);
        etat.tables = std::move(nouveau.tables);
        etat.tombstones = std::move(nouveau.tombstones);
    }
    // A caller that does not free the replaced tables off the lock has them noted here.
    if (!remplacee) noter_remplacees(ici);
    ++etat.revision;
    if (structure || tables || tombstones) marquer_donnees_changees(etat);

    if (revoques.empty()) return std::nullopt;
    return changement;
}

std::expected<TicketEtatWifi, std::string> appliquer_snapshot_et_relire(EtatHoteWifi& etat, json snapshot) {
    return appliquer_snapshot_et_relire(etat, snapshot_de_json(std::move(snapshot)));
}

std::expected<TicketEtatWifi, std::string> appliquer_snapshot_et_relire(EtatHoteWifi& etat,
                                                                        SnapshotLu snapshot) {
    auto revocation = appliquer_snapshot(etat, std::move(snapshot));
    const auto relu = relire_etat_wifi(etat);
    if (!relu) return std::unexpected(relu.error());
    if (*relu) return programmer_etat_wifi(etat);
    return revocation ? noter_changement_wifi(etat, std::move(*revocation)) : 0;
}

}  // namespace zorvel
