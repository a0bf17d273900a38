#include <algorithm>
#include <string>
#include <vector>

#include "json/champs.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/fichier_etat_contenu.hpp"
#include "lan/fichier_etat_disque.hpp"
#include "lan/fichier_etat_ecrivain.hpp"
#include "lan/snapshot.hpp"

namespace zorvel {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::vector<json> objets(const json& fichier, const char* cle) {
    std::vector<json> resultat;
    if (const auto it = fichier.find(cle); it != fichier.end() && it->is_array())
        for (const auto& v : *it)
            if (v.is_object()) resultat.push_back(v);
    return resultat;
}

std::optional<std::vector<std::string>> textes(const json& fichier, const char* cle) {
    const auto it = fichier.find(cle);
    if (it == fichier.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> resultat;
    for (const auto& v : *it)
        if (v.is_string()) resultat.push_back(v.get<std::string>());
    return resultat;
}

/// Lays what the disk holds over `etat`, whose tables and lists come from the owner's snapshot.
void fusionner_disque(EtatHoteWifi& etat, const json& fichier) {
    const std::uint64_t maintenant = maintenant_ms();
    // Everything is built aside and committed at the end with moves that cannot throw.
    auto sessions = etat.sessions;
    auto applied = textes(fichier, "applied_op_uuids").value_or(etat.applied_op_uuids);
    auto mutations = etat.mutations;
    auto appareils = etat.appareils;
    appareils.fusionner(SequencesAppareils::depuis_json(fichier.value("appareils", json())));
    auto tables = etat.tables;
    auto tombstones = etat.tombstones;
    auto comptes = etat.comptes;
    auto comptes_modifies = etat.comptes_modifies;
    auto ids = etat.comptes_modifies_ids;
    auto invitations = etat.invitations;
    auto invitations_modifiees = etat.invitations_modifiees;
    auto demandes = etat.demandes;
    auto secrets = etat.secrets_refuses;
    const auto mutations_stockees = objets(fichier, "mutations");
    const bool rejouer = mutations.empty() && !mutations_stockees.empty();

    if (const auto it = fichier.find("sessions"); it != fichier.end() && it->is_array()) {
        std::vector<json> gardees;
        for (const auto& s : *it) {
            const auto jeton = lire_texte(s, "token");
            const json* en_memoire = nullptr;
            if (!jeton.empty())
                for (const auto& m : etat.sessions)
                    if (lire_texte_opt(m, "token") == jeton) {
                        en_memoire = &m;
                        break;
                    }
            gardees.push_back(en_memoire ? *en_memoire : s);
        }
        sessions = filtrer_sessions_non_expirees(gardees, maintenant);
        // Activity is saved only with other writes: a device polling every few seconds must not find
        // itself idle for five minutes just because the owner's application restarted.
        for (auto& s : sessions)
            if (s.is_object())
                s["derniere_activite_ms"] =
                    std::max(lire_entier(s, "derniere_activite_ms").value_or(0), maintenant);
    }
    if (est_vrai(fichier, "comptes_modifies")) {
        const auto ids_stockes = textes(fichier, "comptes_modifies_ids").value_or(std::vector<std::string>{});
        comptes = fusionner_comptes(std::move(comptes), objets(fichier, "comptes"), ids_stockes);
        comptes_modifies = true;
        for (const auto& id : ids_stockes)
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (est_vrai(fichier, "invitations_modifiees") && fichier.contains("invitations")) {
        invitations = objets(fichier, "invitations");
        invitations_modifiees = true;
    }
    if (fichier.contains("demandes")) demandes = objets(fichier, "demandes");
    for (const auto& secret : textes(fichier, "secrets_refuses").value_or(std::vector<std::string>{}))
        if (std::find(secrets.begin(), secrets.end(), secret) == secrets.end()) secrets.push_back(secret);
    // Numbers never go back: the file's last one, or its entries' own when it names none (a file
    // written before entries were numbered).
    const std::uint64_t dernier_numero = lire_entier(fichier, "numero").value_or(0);
    if (rejouer) {
        mutations = JournalAttente(mutations_stockees, std::max(dernier_numero, mutations.dernier_numero()));
        rejouer_journal(tables, tombstones, mutations.entrees(), objets(fichier, "tombstones"));
    }
    mutations.remonter_numero(dernier_numero);

    etat.sessions = std::move(sessions);
    etat.applied_op_uuids = std::move(applied);
    if (const auto r = lire_entier(fichier, "revision")) etat.revision = std::max(etat.revision, *r);
    etat.sequence_etat = std::max(etat.sequence_etat, lire_entier(fichier, "sequence").value_or(0));
    etat.mutations = std::move(mutations);
    etat.appareils = std::move(appareils);
    etat.comptes_gen = std::max(etat.comptes_gen, lire_entier(fichier, "comptes_gen").value_or(0));
    etat.invitations_gen =
        std::max(etat.invitations_gen, lire_entier(fichier, "invitations_gen").value_or(0));
    etat.comptes = std::move(comptes);
    etat.comptes_modifies = comptes_modifies;
    etat.comptes_modifies_ids = std::move(ids);
    etat.invitations = std::move(invitations);
    etat.invitations_modifiees = invitations_modifiees;
    etat.demandes = std::move(demandes);
    etat.secrets_refuses = std::move(secrets);
    if (rejouer) {
        etat.tables = std::move(tables);
        etat.tombstones = std::move(tombstones);
        marquer_donnees_changees(etat);
    }
}

}  // namespace

std::expected<bool, std::string> relire_etat_wifi(EtatHoteWifi& etat) try {
    const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
    if (!chemin) return false;
    auto lecture = etat_wifi::lire_disque(*chemin);
    // A damaged file is set aside before anything new is written: the next write is a whole one and
    // would replace it, and what it holds may still be recovered by hand. When it cannot be moved,
    // the start is refused and nothing is written over it.
    std::string avertissement;
    for (const auto& [fichier, raison] : lecture.abimes) {
        const auto cible = etat_wifi::mettre_de_cote(fichier);
        if (!cible)
            return std::unexpected(etat_wifi::texte_fichier_illisible(fichier, raison) +
                                   " Impossible de le mettre de côté : " + cible.error() + ".");
        if (!avertissement.empty()) avertissement += ' ';
        avertissement += etat_wifi::texte_fichier_illisible(fichier, raison) +
                         " Il a été mis de côté sous le nom « " + cible->filename().string() + " ».";
    }
    if (!avertissement.empty()) avertissement += " Les appareils connectés devront peut-être se reconnecter.";
    etat.avertissement = std::move(avertissement);
    if (!lecture.contenu) return !lecture.abimes.empty();
    fusionner_disque(etat, *lecture.contenu);
    return true;
} catch (...) {
    // Only memory running out gets here: memory stays as the snapshot and the previous run left it.
    return false;
}

void retablir_etat_durable(EtatHoteWifi& etat) {
    if (!etat_wifi::retablir_ecrivain()) return;  // rebuilt already for this failure
    try {
        // The owner's last snapshot, then what the owner confirmed since, then what the disk holds:
        // exactly what a restart would give, nothing the failed writes added.
        EtatHoteWifi nouveau = etat;
        nouveau.tables.clear();
        for (const auto& [nom, vue] : etat.base.tables) nouveau.tables.emplace(nom, TableHote(vue));
        nouveau.tombstones = etat.base.tombstones;
        nouveau.comptes = etat.base.comptes;
        nouveau.invitations = etat.base.invitations;
        nouveau.comptes_modifies = false;
        nouveau.comptes_modifies_ids.clear();
        nouveau.invitations_modifiees = false;
        nouveau.demandes.clear();
        nouveau.mutations.vider();
        nouveau.applied_op_uuids.clear();
        nouveau.appareils = {};
        // What the owner confirmed since its snapshot is in its database: it stays.
        std::vector<EntreeAttentePartagee> confirmees;
        for (const auto& [paire, entree] : etat.base.confirmees) confirmees.push_back(entree);
        std::sort(confirmees.begin(), confirmees.end(),
                  [](const auto& a, const auto& b) { return a->numero < b->numero; });
        rejouer_journal(nouveau.tables, nouveau.tombstones, confirmees, etat.tombstones);
        // Sessions: only those on disk, each with its in-memory record, so a revocation made in
        // memory stays (refusing a device is never undone by a failed write).
        json fichier = json::object();
        if (const auto chemin = chemin_etat_wifi(etat.identifiant_paquet)) {
            auto disque = lire_etat_disque_wifi(*chemin);
            if (!disque) return;  // the disk cannot even be read: memory is the best there is
            if (*disque) fichier = std::move(**disque);
        }
        if (!fichier.contains("sessions")) fichier["sessions"] = json::array();
        fusionner_disque(nouveau, fichier);
        marquer_donnees_changees(nouveau);
        etat = std::move(nouveau);
    } catch (...) {
        // Only memory running out gets here: the state stays as it was, usable.
    }
}

}  // namespace zorvel
