#include "lan/routes/donnees.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "crypto/empreintes.hpp"
#include "json/champs.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/routes/commun.hpp"
#include "lan/routes/sessions.hpp"
#include "platform/plateforme.hpp"
#include "texte/hex.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

void retirer_tombstones(std::vector<json>& tombstones, const std::string& table, const std::string& id) {
    std::erase_if(tombstones,
                  [&](const json& t) { return texte_egal(t, "table", table) && texte_egal(t, "id", id); });
}

/// Room for one more element, so that the steps that commit a write cannot fail; the capacity grows
/// geometrically, as push_back's would: reserving exactly one more each time reallocates, and moves
/// the whole pending log, at every write.
template <class T>
void reserver_une_place(std::vector<T>& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(16, v.capacity() * 2));
}

constexpr std::string_view ATTENTE_PLEINE =
    "Le poste du patron doit d'abord récupérer les modifications en attente.";
constexpr std::string_view CONFLIT_LIGNE = "Conflit de version : cette fiche a été modifiée ailleurs.";
constexpr std::string_view CONFLIT_SUPPRIMEE = "Conflit : cette fiche a été supprimée sur un autre appareil.";
constexpr std::string_view NUMERO_DEJA_PRIS =
    "Numéro de modification déjà utilisé sur l'appareil maître : la modification repart sous un nouveau "
    "numéro.";
/// A mutation's body that the JSON reader could not read (a syntax error, a number too long to hold).
constexpr std::string_view CORPS_NON_JSON =
    "Modification illisible : son contenu n'est pas du JSON valide (syntaxe fautive ou nombre trop grand).";

/// Room in the pending log for an entry of `taille` bytes, entries handed to the owner and not yet
/// confirmed included: past the cap nothing is taken, and the device keeps its write and sends it
/// again later.
bool place_en_attente(const EtatHoteWifi& etat, std::uint64_t taille) {
    return etat.mutations.size() < JOURNAL_ATTENTE_MAX_ENTREES &&
           etat.mutations.octets() + taille <= JOURNAL_ATTENTE_MAX_OCTETS;
}

/// Rights as an allow-list of the exact role texts the owner's front end gives: any other text,
/// whatever its spelling, is a reader's.
bool peut_ecrire(std::string_view role) {
    return role == "proprietaire" || role == "gestionnaire" || role == "operateur";
}
bool peut_supprimer(std::string_view role) { return role == "proprietaire" || role == "gestionnaire"; }

constexpr std::string_view REFUS_LECTEUR = "Rôle Lecteur : accès strictement en lecture seule.";

/// Who may send a write at all, checked from the head before any byte of its body is read or parsed:
/// a reader's session must not make the host take megabytes only to refuse them.
std::optional<ReponseWifi> refus_porteur_ecriture(EtatHoteWifi& etat, std::string_view jeton) {
    auto porteur = verifier_session_porteur(etat, jeton);
    if (!porteur) return reponse_erreur(401, porteur.error());
    if (!peut_ecrire(lire_texte_opt(porteur->compte, "role").value_or("lecteur")))
        return reponse_erreur(403, REFUS_LECTEUR);
    return std::nullopt;
}

/// A change as the device sent it, read and checked for shape before the lock; the refusals are
/// given under the lock, after the bearer check, in the order a device expects them.
struct DemandeMutation {
    std::string jeton;
    std::string type, table, op_uuid;
    /// The upsert's record (null when absent or not an object), or nothing for a delete.
    json record;
    /// The record's `id`, or the delete's.
    std::string id;
    bool trop_imbrique = false;
    std::optional<std::uint64_t> base;
    bool force = false;
    /// The body has a `base_op` key: the change names the row it was made from by identity (text),
    /// or says it creates a new id (null). Without the key, the version number decides.
    bool par_identite = false;
    std::optional<std::string> base_op;
    /// The device's sequence number of this change.
    std::optional<std::uint64_t> seq;
    /// The key of the body that has a value of the wrong kind ("" when none).
    std::string cle_invalide;
};

/// A number past what a browser holds exactly: a version built on it would wrap or lose its units.
bool au_dela_du_navigateur(const json& v) {
    if (const auto n = lire_entier(v)) return *n > SEQ_APPAREIL_MAX;
    return v.is_number_float() && v.get<double>() > static_cast<double>(SEQ_APPAREIL_MAX);
}

DemandeMutation lire_demande_mutation(const RequeteWifi& requete, json corps) {
    DemandeMutation d{.jeton = requete.jeton_porteur,
                      .type = lire_texte(corps, "type"),
                      .table = lire_texte(corps, "table"),
                      .op_uuid = lire_texte(corps, "op_uuid"),
                      .base = lire_entier(corps, "base_version"),
                      .force = est_vrai(corps, "force")};
    // Below zero or with a fraction, the base counts as absent, as ever; past 2^53 − 1 the version
    // written above it would be one no page can read back (and 2^64 − 1 would wrap to 0).
    if (const auto it = corps.find("base_version"); it != corps.end() && au_dela_du_navigateur(*it)) {
        d.base.reset();
        d.cle_invalide = "base_version";
    }
    if (d.type == "upsert") {
        if (const auto it = corps.find("record"); it != corps.end() && it->is_object()) {
            d.record = std::move(*it);
            d.id = lire_texte(d.record, "id");
            d.trop_imbrique = profondeur_json(d.record) > PROFONDEUR_ENREGISTREMENT_MAX;
        }
    } else {
        d.id = lire_texte(corps, "id");
    }
    if (const auto it = corps.find("base_op"); it != corps.end()) {
        d.par_identite = it->is_string() || it->is_null();
        if (it->is_string()) d.base_op = it->get<std::string>();
        if (!d.par_identite) d.cle_invalide = "base_op";
    }
    if (const auto it = corps.find("seq"); it != corps.end() && !it->is_null()) {
        d.seq = lire_entier(*it);
        if (!d.seq || *d.seq == 0 || *d.seq > SEQ_APPAREIL_MAX) d.cle_invalide = "seq";
    }
    return d;
}

/// The device a change comes from, bound to its session when the session opened.
struct Auteur {
    std::string utilisateur;  ///< the account's identifier, "collab" when it has none
    std::string compte_id;
    std::string appareil;  ///< "" for a session opened without a device identifier
};

/// A row's identity as compared: its `op_uuid` when it is a text, else "".
std::string identite(const json& ligne) { return lire_texte(ligne, "op_uuid"); }

ReponseWifi reponse_idempotente(const EtatHoteWifi& etat) {
    return reponse_json(200, json{{"idempotent", true}, {"ok", true}, {"revision", etat.revision}});
}

/// A number this device used already for another change (its storage went back to an older copy,
/// or a copied profile numbers from the same counter), or one too old for the host to tell: the
/// change is not answered as applied. The device learns the host's number, numbers its waiting
/// changes above it and sends this one again; if it was applied before, its op_uuid or its row
/// says so then.
ReponseWifi reponse_numero_pris(const EtatHoteWifi& etat, std::uint64_t seq_appareil) {
    return reponse_json(409, json{{"erreur", NUMERO_DEJA_PRIS},
                                  {"ok", false},
                                  {"renumeroter", true},
                                  {"revision", etat.revision},
                                  {"seq_appareil", seq_appareil}});
}

ReponseWifi conflit_ligne(const EtatHoteWifi& etat, const json& ligne) {
    return reponse_json(409, json{{"conflict", true},
                                  {"current", ligne},
                                  {"erreur", CONFLIT_LIGNE},
                                  {"ok", false},
                                  {"revision", etat.revision}});
}

/// The 409 of a change made from a row that is gone: `supprime` says when and by whom, from the
/// host's tombstone of the record when it holds one.
ReponseWifi conflit_supprimee(const EtatHoteWifi& etat, const json* tombstone) {
    json corps = {{"conflict", true},
                  {"current", nullptr},
                  {"erreur", CONFLIT_SUPPRIMEE},
                  {"ok", false},
                  {"revision", etat.revision}};
    if (tombstone) {
        const auto texte_ou_nul = [&](const char* cle) {
            const auto v = lire_texte_opt(*tombstone, cle);
            return v ? json(*v) : json(nullptr);
        };
        // `op_uuid`: the deletion's identity, which a person's choice to bring the record back names.
        corps["supprime"] = {{"deleted_at", texte_ou_nul("deleted_at")},
                             {"deleted_by", texte_ou_nul("deleted_by")},
                             {"op_uuid", identite(*tombstone)}};
    }
    return reponse_json(409, std::move(corps));
}

const json* trouver_tombstone(const std::vector<json>& tombstones, const std::string& table,
                              const std::string& id) {
    for (auto it = tombstones.rbegin(); it != tombstones.rend(); ++it)
        if (texte_egal(*it, "table", table) && texte_egal(*it, "id", id)) return &*it;
    return nullptr;
}

/// The pending-log entry of an applied change, numbered; with the body's `base_op` when it had the
/// key, and `force` when a person chose to write over a deletion, so the owner applies the same rule.
EntreeAttentePartagee entree_journal(const EtatHoteWifi& etat, json entree, const DemandeMutation& d,
                                     LigneTable ligne = nullptr) {
    if (d.par_identite) {
        entree["base_op"] = d.base_op ? json(*d.base_op) : json(nullptr);
        if (d.force) entree["force"] = true;
    }
    return creer_entree_attente(std::move(entree), etat.mutations.prochain_numero(), std::move(ligne));
}

/// The last steps of an applied change, which cannot fail: the entry goes into the room reserved,
/// the revision rises, and the device's sequence number is raised with it. The reply goes out once
/// the state file's line holding all of it is on disk.
ReponseWifi enregistrer_changement(EtatHoteWifi& etat, EntreeAttentePartagee entree, const DemandeMutation& d,
                                   const Auteur& auteur, json reponse, json tombstone = nullptr) {
    json changement = {{"mutation", entree->valeur}, {"revision", etat.revision + 1}};
    if (!tombstone.is_null()) changement["tombstone"] = std::move(tombstone);
    const bool par_sequence = d.seq && !auteur.appareil.empty();
    if (par_sequence)
        changement["appareil"] = {{"appareil", auteur.appareil},
                                  {"compte_id", auteur.compte_id},
                                  {"op_uuid", d.op_uuid},
                                  {"seq", *d.seq}};
    const std::uint64_t numero = entree->numero;
    etat.mutations.ajouter(std::move(entree));
    ++etat.revision;
    marquer_donnees_changees(etat);
    // Last: a number recorded for a change that is not would make its resend look applied.
    if (par_sequence) etat.appareils.noter(auteur.compte_id, auteur.appareil, *d.seq, d.op_uuid, numero);
    ReponseWifi acquittement = reponse_json(200, std::move(reponse));
    acquittement.ecriture_etat = noter_changement_wifi(etat, std::move(changement));
    return acquittement;
}

ReponseWifi appliquer_upsert(EtatHoteWifi& etat, DemandeMutation& d, const Auteur& auteur,
                             const std::string& maintenant) {
    const auto& [table, op_uuid, id, base] = std::tie(d.table, d.op_uuid, d.id, d.base);
    if (!d.record.is_object()) return reponse_erreur(400, "Enregistrement manquant.");
    if (id.empty()) return reponse_erreur(400, "Identifiant d'enregistrement manquant.");
    if (d.trop_imbrique)
        return reponse_erreur(400, "Enregistrement refusé : plus de " +
                                       std::to_string(PROFONDEUR_ENREGISTREMENT_MAX) +
                                       " niveaux d'imbrication.");

    // The table exists: only tables of the owner's snapshot are accepted.
    TableHote& lignes = etat.tables.at(table);
    if (!lignes.est_liste())
        return reponse_erreur(400, "Table invalide sur l'appareil maître : ce n'est pas une liste.");

    const std::optional<json> ligne = lignes.trouver(id);
    // This very change produced the row: its answer was lost and the device sent it again.
    if (ligne && identite(*ligne) == op_uuid) return reponse_idempotente(etat);

    const std::uint64_t stockee = ligne ? lire_entier(*ligne, "version_enregistrement").value_or(1) : 0;
    if (d.par_identite) {
        // Only over the very row the user saw: a row that moved since is never written over, force
        // or not.
        if (ligne && d.base_op != identite(*ligne)) return conflit_ligne(etat, *ligne);
        const json* tombstone = ligne ? nullptr : trouver_tombstone(etat.tombstones, table, id);
        // A record that is gone comes back only when a person chose it (force) over that very
        // deletion, which the change names by its op_uuid ("" for a deletion the host holds no
        // identity of). A deletion made since, the same change sent again once the host forgot its
        // number and op_uuid included, is a new question: never answered by the old choice.
        if (!ligne && (d.base_op || tombstone) &&
            !(d.force && d.base_op && *d.base_op == (tombstone ? identite(*tombstone) : std::string{})))
            return conflit_supprimee(etat, tombstone);
    } else if (ligne && base && !d.force && *base < stockee) {
        return conflit_ligne(etat, *ligne);
    }
    // The number rule of older pages numbers a new id 1 whatever its base; a change by identity is
    // numbered above both, so a record brought back after a deletion does not start again at 1.
    // Never past what a browser holds: a damaged stored version would otherwise wrap to 0.
    const std::uint64_t plus_haute = std::max(stockee, base.value_or(0));
    const std::uint64_t version = !(ligne || d.par_identite)       ? std::uint64_t{1}
                                  : plus_haute >= SEQ_APPAREIL_MAX ? SEQ_APPAREIL_MAX
                                                                   : plus_haute + 1;
    const std::string cree_le = ligne ? lire_texte_opt(*ligne, "cree_le").value_or(maintenant) : maintenant;

    // This work runs once: the record the device sent is taken, not copied.
    json copie = std::move(d.record);
    copie["version_enregistrement"] = version;
    copie["op_uuid"] = op_uuid;
    copie["cree_le"] = cree_le;
    copie["modifie_le"] = maintenant;
    copie["est_formation"] = false;
    // The row as stored, shared by the table and the log entry (a push replays the entry with it).
    auto rangee = std::make_shared<const LigneHote>(copie);
    auto entree = entree_journal(etat,
                                 json{{"op_uuid", op_uuid},
                                      {"record", copie},
                                      {"table", table},
                                      {"type", "upsert"},
                                      {"utilisateur", auteur.utilisateur}},
                                 d, rangee);
    json reponse = {{"ok", true}, {"record", copie}, {"revision", etat.revision + 1}};
    if (!place_en_attente(etat, entree->taille)) return reponse_erreur(503, ATTENTE_PLEINE);
    // Everything that may fail is done above; the steps below only move values into room already
    // reserved, so the row, its tombstone, the op_uuid, the log entry and the revision change together.
    reserver_une_place(etat.applied_op_uuids);
    etat.mutations.reserver_une_place();
    std::vector<LigneTable> lachees;
    lachees.reserve(1);
    lignes.ecrire_ligne(id, std::move(rangee), &lachees);
    noter_lignes_lachees(lachees);
    retirer_tombstones(etat.tombstones, table, id);
    retenir_op_uuid(etat.applied_op_uuids, op_uuid);
    return enregistrer_changement(etat, std::move(entree), d, auteur, std::move(reponse));
}

ReponseWifi appliquer_suppression(EtatHoteWifi& etat, const DemandeMutation& d, const Auteur& auteur,
                                  const std::string& maintenant) {
    const auto& [id, table, op_uuid] = std::tie(d.id, d.table, d.op_uuid);
    if (id.empty()) return reponse_erreur(400, "Identifiant à supprimer manquant.");
    const std::optional<json> ligne = etat.tables.at(table).trouver(id);
    // A row edited since the user saw it is not deleted unseen. A row already gone is deleted all
    // the same: both sides wanted it gone.
    if (ligne && d.base_op && *d.base_op != identite(*ligne)) return conflit_ligne(etat, *ligne);

    // The deletion's op_uuid is its identity: a choice to bring the record back names it.
    json tombstone = {{"deleted_at", maintenant},
                      {"deleted_by", auteur.utilisateur},
                      {"id", id},
                      {"op_uuid", op_uuid},
                      {"table", table}};
    json entree = {{"id", id},
                   {"op_uuid", op_uuid},
                   {"table", table},
                   {"type", "delete"},
                   {"utilisateur", auteur.utilisateur}};
    // The version the deletion was made from, so that the owner's side keeps an edit the deleting
    // device never saw: the device's own, never above the row this copy held (a page that sends none
    // saw at most that one). A row this copy does not hold leaves a device's claim unchecked: the
    // entry then carries none and the owner's side reads it as unknown.
    if (ligne) {
        const std::uint64_t stockee = lire_entier(*ligne, "version_enregistrement").value_or(1);
        entree["base_version"] = std::min(d.base.value_or(stockee), stockee);
    }
    auto numerotee = entree_journal(etat, std::move(entree), d);
    json tombstone_fichier = tombstone;
    if (!place_en_attente(etat, numerotee->taille)) return reponse_erreur(503, ATTENTE_PLEINE);
    reserver_une_place(etat.tombstones);
    reserver_une_place(etat.applied_op_uuids);
    etat.mutations.reserver_une_place();

    std::vector<LigneTable> lachees;
    lachees.reserve(4);
    etat.tables.at(table).supprimer(id, &lachees);
    noter_lignes_lachees(lachees);
    ajouter_tombstone(etat.tombstones, std::move(tombstone));
    retenir_op_uuid(etat.applied_op_uuids, op_uuid);
    return enregistrer_changement(etat, std::move(numerotee), d, auteur,
                                  json{{"ok", true}, {"revision", etat.revision + 1}},
                                  std::move(tombstone_fichier));
}

/// Under the lock: what the snapshot bytes are built from once it is released.
DonneesCapturees capturer_donnees(const EtatHoteWifi& etat) {
    DonneesCapturees donnees{etat.generation_donnees, etat.structure, {}, etat.tombstones};
    donnees.tables.reserve(etat.tables.size());
    for (const auto& [nom, table] : etat.tables) donnees.tables.emplace_back(nom, table.vue());
    return donnees;
}

/// Drawn once per process: generations start again with the process, so a tag a device kept from an
/// earlier run never names the data of this one.
const std::string& epoque_processus() {
    static const std::string epoque = [] {
        std::array<std::uint8_t, 16> octets{};
        plateforme::octets_aleatoires(octets);
        return std::string(octets.begin(), octets.end());
    }();
    return epoque;
}

/// Whether an If-None-Match value names `etiquette`: one tag or a list of them, weak or strong.
bool etiquette_connue(std::string_view connue, std::string_view etiquette) {
    while (!connue.empty()) {
        const auto virgule = connue.find(',');
        auto element = connue.substr(0, virgule);
        while (!element.empty() && element.front() == ' ') element.remove_prefix(1);
        while (!element.empty() && element.back() == ' ') element.remove_suffix(1);
        if (element.starts_with("W/")) element.remove_prefix(2);
        if (element == etiquette) return true;
        if (virgule == std::string_view::npos) break;
        connue.remove_prefix(virgule + 1);
    }
    return false;
}

/// The quoted tag of a snapshot reply: it changes with the device's start (`debut`), the data's
/// generation and the host process, so that equal tags mean equal bytes.
std::string etiquette_snapshot(std::uint64_t generation, std::string_view debut) {
    std::string source = epoque_processus();
    source += std::to_string(generation);
    source += '\n';
    source += debut;
    const auto resume = sha256(source);
    return '"' + hex_minuscules(std::span(resume).first(16)) + '"';
}

/// The start of a snapshot reply for the account `compte` on the device `appareil` ("" for a session
/// without one): {"compte":…,"ok":true,"revision":n,"seq_appareil":s, — the shared end
/// (FinSnapshot) follows. `seq_appareil` is the highest change number the host applied for
/// this device: a page whose storage went back learns it at its next read, not only at a log-in.
std::string debut_snapshot(const EtatHoteWifi& etat, const json& compte, const std::string& appareil) {
    // The device's own keys, which sort before the shared ones.
    std::string debut = R"({"compte":)";
    debut += ecrire_json(copier_compte_sans_secrets(compte));
    debut += R"(,"ok":true,"revision":)";
    debut += std::to_string(etat.revision);
    debut += R"(,"seq_appareil":)";
    debut +=
        std::to_string(appareil.empty() ? 0 : etat.appareils.sequence(lire_texte(compte, "id"), appareil));
    debut += ',';
    return debut;
}

TravailEtatWifi route_snapshot(const RequeteWifi& requete, json) {
    return [jeton = requete.jeton_porteur, connue = requete.etiquette_connue](EtatHoteWifi& etat) {
        auto porteur = verifier_session_porteur(etat, jeton);
        if (!porteur) return reponse_erreur(401, porteur.error());
        auto debut =
            debut_snapshot(etat, porteur->compte, lire_identifiant_appareil(etat.sessions[porteur->session]));
        auto etiquette = etiquette_snapshot(etat.generation_donnees, debut);
        // The device holds this very reply already (its account, the revision and the data of this
        // generation): a few bytes instead of the whole copy, which it would only read again.
        if (!connue.empty() && etiquette_connue(connue, etiquette)) {
            ReponseWifi inchangee = reponse_http(304, TYPE_JSON, {});
            inchangee.etiquette = std::move(etiquette);
            return inchangee;
        }
        ReponseWifi reponse = reponse_http(200, TYPE_JSON, std::move(debut));
        reponse.etiquette = std::move(etiquette);
        auto demande = etat.cache_snapshot->demander(etat.generation_donnees);
        if (demande.pret) {
            reponse.fin_snapshot = std::move(demande.pret);
        } else if (demande.en_cours.valid()) {
            reponse.finir_hors_verrou = [attente = std::move(demande.en_cours)](ReponseWifi& r) {
                r.fin_snapshot = attente.get();
            };
        } else {
            // This request takes the pointers to the rows now and writes the few texts around them
            // once the lock is released; requests arriving meanwhile wait for the same build.
            reponse.finir_hors_verrou = [cache = etat.cache_snapshot,
                                         promesse = std::move(demande.a_construire),
                                         donnees = capturer_donnees(etat)](ReponseWifi& r) mutable {
                r.fin_snapshot = cache->construire(promesse, std::move(donnees));
            };
        }
        return reponse;
    };
}

TravailEtatWifi route_mutation(const RequeteWifi& requete, json corps) {
    return [d = lire_demande_mutation(requete, std::move(corps))](EtatHoteWifi& etat) mutable {
        auto porteur = verifier_session_porteur(etat, d.jeton);
        if (!porteur) return reponse_erreur(401, porteur.error());
        // The role as the owner holds it now, not as it was when the session opened.
        const auto role = lire_texte_opt(porteur->compte, "role").value_or("lecteur");
        const Auteur auteur{lire_texte_opt(porteur->compte, "identifiant").value_or("collab"),
                            lire_texte(porteur->compte, "id"),
                            lire_identifiant_appareil(etat.sessions[porteur->session])};

        if (!peut_ecrire(role)) return reponse_erreur(403, REFUS_LECTEUR);
        if (d.type == "delete" && !peut_supprimer(role))
            return reponse_erreur(
                403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
        if (d.table.empty() || d.op_uuid.empty())
            return reponse_erreur(400, "Paramètres de mutation incomplets (table/op_uuid).");
        // Collaborators write only into the owner's module tables: a name from a device must never
        // reach the owner's accounts, settings or journal through the pending log.
        if (!etat.tables.contains(d.table)) return reponse_erreur(403, "Table non autorisée.");
        if (!d.cle_invalide.empty())
            // `invalide` names the key for the page: a number refused is the page's own, and its
            // change goes again without one rather than being dropped.
            return reponse_json(400,
                                json{{"erreur", "Paramètres de mutation invalides (" + d.cle_invalide + ")."},
                                     {"invalide", d.cle_invalide},
                                     {"ok", false}});
        // A device sends its changes in the order of their numbers: one at or below the highest
        // applied is a resend only when it is the very change applied under that number.
        if (d.seq && !auteur.appareil.empty()) {
            switch (etat.appareils.examiner(auteur.compte_id, auteur.appareil, *d.seq, d.op_uuid)) {
                case NumeroAppareil::meme_changement:
                    return reponse_idempotente(etat);
                case NumeroAppareil::deja_pris:
                    return reponse_numero_pris(etat,
                                               etat.appareils.sequence(auteur.compte_id, auteur.appareil));
                case NumeroAppareil::nouveau:
                    break;
            }
        }
        // Pages that send no number; and a device forgotten past the per-account limit.
        if (std::find(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end(), d.op_uuid) !=
            etat.applied_op_uuids.end())
            return reponse_idempotente(etat);

        const auto maintenant = horodatage_iso_utc();
        if (d.type == "upsert") return appliquer_upsert(etat, d, auteur, maintenant);
        if (d.type == "delete") return appliquer_suppression(etat, d, auteur, maintenant);
        return reponse_erreur(400, "Type de mutation inconnu.");
    };
}

}  // namespace

void enregistrer_routes_donnees(TableRoutes& table) {
    // In place: a copy of the owner's tables at every request would cost more than the work itself.
    table.ajouter("GET", "/api/wifi/snapshot", route_snapshot, {.engagement = EngagementRoute::en_place});
    // A record may be large, but only a device with a valid session sends one that is.
    table.ajouter("POST", "/api/wifi/mutate", route_mutation,
                  {.engagement = EngagementRoute::en_place,
                   .corps_anonyme = limites_http::TAILLE_MAX_CORPS_ANONYME,
                   .corps_porteur = limites_http::TAILLE_MAX_CORPS,
                   .porteur = refus_porteur_ecriture,
                   .refus_non_json = CORPS_NON_JSON});
}

}  // namespace zorvel
