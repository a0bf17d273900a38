#include "lan/commandes_wifi.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

#include "crypto/empreintes.hpp"
#include "json/champs.hpp"
#include "json/lecture_bornee.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/identifiants.hpp"
#include "lan/invitations.hpp"
#include "lan/lecture_snapshot.hpp"
#include "lan/snapshot.hpp"
#include "platform/plateforme.hpp"
#include "texte/utf8.hpp"

namespace zorvel {

using nlohmann::json;

ResultatCommande etat_serveur_wifi(WifiRuntime& rt) {
    const bool actif = rt.actif->load();
    return lire_etat(rt, [actif](const EtatHoteWifi& e) { return construire_etat_serveur(e, actif); });
}

ResultatCommande debloquer_compte_wifi(WifiRuntime& rt, const std::string& identifiant) {
    const bool actif = rt.actif->load();
    std::lock_guard garde(rt.etat_hote->verrou);
    auto& etat = rt.etat_hote->etat;
    oublier_echecs_identifiant(etat.tentatives, normaliser_identifiant(identifiant));
    return construire_etat_serveur(etat, actif);
}

ResultatCommande arreter_serveur_wifi(WifiRuntime& rt) {
    rt.actif->store(false);
    return std::nullopt;
}

namespace {

/// Entries freed at once past which the heap's free memory is handed back to the system (a few
/// milliseconds): after the owner took a large batch, not after every small one.
constexpr std::uint64_t OCTETS_AVANT_RESTITUTION = 1u << 20;
/// The same once the pushes since the last time carried this much text: the rows they replaced were
/// freed among the new ones. A cycle's one table does not pay for it at every push.
constexpr std::uint64_t TEXTE_AVANT_RESTITUTION = 4u << 20;

/// Bytes of snapshot text pushed since the heap was last trimmed.
std::atomic<std::uint64_t> texte_depuis_restitution{0};

/// The owner's snapshot text through the bounded reader, rows in the host's form (each one the host
/// already holds, same id and bytes, taken from `detenues`); "Snapshot JSON invalide : …" when it is
/// not JSON or is nested too deep.
std::expected<SnapshotLu, std::string> lire_snapshot_wifi(
    std::string_view snapshot_json, const std::map<std::string, VueTable>& detenues = {}) {
    auto snapshot = lire_snapshot(snapshot_json, detenues);
    if (!snapshot) return std::unexpected("Snapshot JSON invalide : " + snapshot.error().description);
    return std::move(*snapshot);
}

/// The rows the host holds now, table by table (pointers, taken under the lock): a push that sends a
/// table again after a single change reads every other row as the very row held, and costs only the
/// rows that changed, never a second copy of the table that the slow replies of older generations
/// would then hold beside the new one. Equal bytes are the same row whatever changes meanwhile, so a
/// push applied later is not misled.
std::map<std::string, VueTable> lignes_detenues(WifiRuntime& rt) {
    std::map<std::string, VueTable> detenues;
    std::lock_guard garde(rt.etat_hote->verrou);
    for (const auto& [nom, table] : rt.etat_hote->etat.tables) detenues.emplace(nom, table.vue());
    return detenues;
}

}  // namespace

ResultatCommande maj_snapshot_wifi(WifiRuntime& rt, const std::string& snapshot_json) {
    auto snapshot = lire_snapshot_wifi(snapshot_json, lignes_detenues(rt));
    if (!snapshot) return std::unexpected(snapshot.error());
    std::unique_lock garde(rt.etat_hote->verrou);
    auto& etat = rt.etat_hote->etat;
    if (auto refus = refus_snapshot(etat, *snapshot)) return std::unexpected(std::move(*refus));
    std::uint64_t confirmees = 0;
    for (const auto& [paire, entree] : etat.base.confirmees) confirmees += entree->taille;
    CopieRemplacee remplacee;
    auto revocation = appliquer_snapshot(etat, std::move(*snapshot), &remplacee);
    if (!etat.base.confirmees.empty()) confirmees = 0;  // no tables: still held
    const TicketEtatWifi ticket = revocation ? noter_changement_wifi(etat, std::move(*revocation)) : 0;
    publier_decouverte(*rt.etat_hote);
    std::string reponse = ecrire_json(json{{"ok", true}, {"revision", etat.revision}});
    garde.unlock();
    noter_remplacees(remplacee);
    remplacee = {};
    // The previous copy's rows were freed with the push, among the new ones: without this the heap
    // kept their pages (a hundred megabytes after thirty pushes of a 4 MB copy).
    const auto pousse = texte_depuis_restitution.fetch_add(snapshot_json.size()) + snapshot_json.size();
    if (confirmees >= OCTETS_AVANT_RESTITUTION || pousse >= TEXTE_AVANT_RESTITUTION) {
        texte_depuis_restitution = 0;
        plateforme::rendre_memoire_libre();
    }
    if (auto echec = confirmer_ecriture_wifi(rt, ticket)) return std::unexpected(*echec);
    return reponse;
}

ResultatCommande tirer_mutations_wifi(WifiRuntime& rt) {
    std::unique_lock garde(rt.etat_hote->verrou);
    auto& etat = rt.etat_hote->etat;
    // Pointers to the oldest entries, written out once the lock is released: the devices' writes
    // must not wait while thousands of entries are serialised. Nothing is taken out of the state:
    // the entries stay until the owner confirms them.
    auto remises = etat.mutations.premieres(TIRAGE_MAX_ENTREES, TIRAGE_MAX_OCTETS);
    const std::uint64_t jusqua = remises.empty() ? 0 : remises.back()->numero;
    json reponse{
        {"comptes_gen", etat.comptes_gen},
        {"comptes_maj", etat.comptes_modifies ? json(etat.comptes) : json(nullptr)},
        {"demandes", filtrer_demandes_en_attente(etat.demandes, maintenant_ms())},
        {"encore", remises.size() < etat.mutations.size()},
        {"invitations_gen", etat.invitations_gen},
        {"invitations_maj", etat.invitations_modifiees ? json(etat.invitations) : json(nullptr)},
        {"jusqua", jusqua},
        {"revision", etat.revision},
        {"sessions", sessions_par_appareil(etat.sessions, maintenant_ms())},
    };
    etat.numero_remis = std::max(etat.numero_remis, jusqua);
    garde.unlock();

    auto& mutations = reponse["mutations"] = json::array();
    auto& liste = mutations.get_ref<json::array_t&>();
    liste.reserve(remises.size());
    for (const auto& e : remises) liste.push_back(e->valeur);
    return ecrire_json(reponse);
}

ResultatCommande confirmer_mutations_wifi(WifiRuntime& rt, std::uint64_t jusqua, std::uint64_t comptes_gen,
                                          std::uint64_t invitations_gen) {
    std::unique_lock garde(rt.etat_hote->verrou);
    auto& etat = rt.etat_hote->etat;
    // What a pull never handed over cannot have been stored by the owner.
    jusqua = std::min(jusqua, etat.numero_remis);
    // A flag comes down only when no change of the host's came after the pull that handed it over.
    const bool comptes = etat.comptes_modifies && etat.comptes_gen == comptes_gen;
    const bool invitations = etat.invitations_modifiees && etat.invitations_gen == invitations_gen;
    const bool confirmees = !etat.mutations.empty() && etat.mutations.entrees().front()->numero <= jusqua;
    if (!confirmees && !comptes && !invitations)
        return ecrire_json(json{{"ok", true}, {"reste", etat.mutations.size()}});

    // Built aside first: the state changes only by steps that cannot fail.
    auto base = etat.base.confirmees;
    for (const auto& e : etat.mutations.entrees()) {
        if (e->numero > jusqua) break;
        const auto& v = e->valeur;
        const auto id = lire_texte(v, "type") == "delete" ? lire_texte(v, "id")
                                                          : lire_texte(v.value("record", json()), "id");
        base[{lire_texte(v, "table"), id}] = e;
    }
    auto retirees = etat.mutations.retirer_jusqua(jusqua);
    etat.base.confirmees = std::move(base);
    if (comptes) {
        etat.comptes_modifies = false;
        etat.comptes_modifies_ids.clear();
    }
    if (invitations) etat.invitations_modifiees = false;
    const TicketEtatWifi ticket = noter_changement_wifi(
        etat, json{{"confirmer", {{"comptes", comptes}, {"invitations", invitations}, {"jusqua", jusqua}}}});
    const std::size_t reste = etat.mutations.size();
    garde.unlock();
    // The entries' memory goes back here, outside the lock (but for the last version of each row,
    // until the owner's next snapshot).
    std::uint64_t liberes = 0;
    for (const auto& e : retirees) liberes += e->taille;
    retirees.clear();
    if (liberes >= OCTETS_AVANT_RESTITUTION) plateforme::rendre_memoire_libre();
    if (auto echec = confirmer_ecriture_wifi(rt, ticket)) return std::unexpected(*echec);
    return ecrire_json(json{{"ok", true}, {"reste", reste}});
}

ResultatCommande revoquer_session_wifi(WifiRuntime& rt, const std::string& token) {
    std::unique_lock garde(rt.etat_hote->verrou);
    auto& etat = rt.etat_hote->etat;
    json revoques = json::array();
    // The owner lists a device once, by its newest session: withdrawing it withdraws every session
    // that device opened for that account.
    std::vector<std::pair<std::string, std::string>> appareils;
    if (!token.empty())
        for (const auto& s : etat.sessions) {
            const auto jeton = lire_texte(s, "token");
            const auto appareil = lire_identifiant_appareil(s);
            if (!jeton.empty() && !appareil.empty() && secrets_egaux(jeton, token))
                appareils.emplace_back(lire_texte(s, "compte_id"), appareil);
        }
    const auto du_appareil = [&](const json& s) {
        const auto appareil = lire_identifiant_appareil(s);
        return !appareil.empty() &&
               std::find(appareils.begin(), appareils.end(),
                         std::pair{lire_texte(s, "compte_id"), appareil}) != appareils.end();
    };
    if (!token.empty())
        for (auto& s : etat.sessions) {
            const auto jeton = lire_texte(s, "token");
            if (jeton.empty() || !(secrets_egaux(jeton, token) || du_appareil(s))) continue;
            s["revoquee"] = true;
            revoques.push_back(jeton);
            // The device keeps its reconnection secret: it must not open a new session with it.
            const auto compte = std::find_if(etat.comptes.begin(), etat.comptes.end(), [&](const json& c) {
                return lire_texte(c, "id") == lire_texte(s, "compte_id");
            });
            if (compte != etat.comptes.end()) refuser_secret(etat, lire_texte(*compte, "reconnect_secret"));
        }
    const TicketEtatWifi ticket = noter_changement_wifi(
        etat, json{{"revoquer", std::move(revoques)}, {"remplacer", champs_de_l_hote(etat)}});
    garde.unlock();
    // A revocation stays in memory even when it cannot be saved: the device is refused meanwhile.
    if (auto echec = confirmer_ecriture_wifi(rt, ticket)) return std::unexpected(*echec);
    return std::nullopt;
}

ResultatCommande decider_demande_wifi(WifiRuntime& rt, const std::string& demande_id, bool accepter) {
    const bool actif = rt.actif->load();
    std::unique_lock garde(rt.etat_hote->verrou);
    auto& etat = rt.etat_hote->etat;
    const auto id = rogner_espaces_unicode(demande_id);
    const auto demande_it = std::find_if(etat.demandes.begin(), etat.demandes.end(),
                                         [&](const json& d) { return lire_texte_opt(d, "id") == id; });
    if (demande_it == etat.demandes.end() || !demande_it->is_object())
        return construire_etat_serveur(etat, actif);

    // Changes are made on copies and committed together, so a failure leaves no half decision.
    const auto index = static_cast<std::size_t>(demande_it - etat.demandes.begin());
    json demande = *demande_it;
    const auto code = lire_texte(demande, "code");
    auto invitations = etat.invitations;
    const auto collaborateur_id = lire_texte(demande, "collaborateur_id");
    const auto compte_it = std::find_if(etat.comptes.begin(), etat.comptes.end(), [&](const json& c) {
        return lire_texte(c, "id") == collaborateur_id;
    });
    const json compte_demande = compte_it != etat.comptes.end() ? *compte_it : json{{"id", collaborateur_id}};

    const auto enregistrer = [&](TicketEtatWifi ticket) -> ResultatCommande {
        publier_decouverte(*rt.etat_hote);
        auto resultat = construire_etat_serveur(etat, actif);
        garde.unlock();
        if (auto echec = confirmer_ecriture_wifi(rt, ticket)) return std::unexpected(*echec);
        return resultat;
    };

    if (!accepter) {
        demande["statut"] = "refusee";
        // Only this request's invitation: another account's invitation may carry the same code.
        const bool annulees = marquer_invitations_du_compte(invitations, code, compte_demande, "annulee");
        etat.demandes[index] = std::move(demande);
        etat.invitations = std::move(invitations);
        if (annulees) noter_invitations_modifiees(etat);
        return enregistrer(noter_changements_hote_wifi(etat));
    }

    const auto appareil = lire_texte_opt(demande, "device_label").value_or(std::string(APPAREIL_PAR_DEFAUT));
    if (compte_it == etat.comptes.end() || !est_vrai(*compte_it, "actif") || !compte_it->is_object()) {
        demande["statut"] = "refusee";
        etat.demandes[index] = std::move(demande);
        return enregistrer(noter_changements_hote_wifi(etat));
    }

    json compte = *compte_it;
    auto secret = lire_texte(compte, "reconnect_secret");
    // A secret refused after a revocation is never handed out again: this device gets a new one.
    const bool nouveau_secret = secret.empty() || secret_refuse(etat, secret);
    if (nouveau_secret) {
        secret = generer_jeton_session();
        compte["reconnect_secret"] = secret;
    }
    const bool consommees = marquer_invitations_du_compte(invitations, code, compte, "consommee");
    // The device that asked: its earlier sessions make one row with this one on the owner's screen.
    auto session = creer_session(compte, appareil, maintenant_ms(), lire_identifiant_appareil(demande));
    demande["statut"] = "acceptee";
    demande["token"] = session["token"];
    demande["reconnect_secret"] = secret;
    json changement = {{"session", session}};

    *compte_it = std::move(compte);
    if (nouveau_secret) noter_compte_modifie(etat, collaborateur_id);
    etat.invitations = std::move(invitations);
    if (consommees) noter_invitations_modifiees(etat);
    if (const auto revoques = ajouter_session(etat, std::move(session), maintenant_ms()); !revoques.empty())
        changement["revoquer"] = revoques;
    etat.demandes[index] = std::move(demande);
    changement["remplacer"] = champs_de_l_hote(etat);
    return enregistrer(noter_changement_wifi(etat, std::move(changement)));
}

void enregistrer_commandes_lan(TableCommandes& table) {
    auto ajouter = [&table](const char* nom, std::vector<ArgumentAttendu> arguments, CorpsCommande corps) {
        table.ajouter(
            DefinitionCommande{.nom = nom, .arguments = std::move(arguments), .corps = std::move(corps)});
    };
    ajouter("etat_serveur_wifi", {},
            [](const ArgumentsLus&, ContexteCommande& c) { return etat_serveur_wifi(c.wifi); });
    ajouter("arreter_serveur_wifi", {},
            [](const ArgumentsLus&, ContexteCommande& c) { return arreter_serveur_wifi(c.wifi); });
    ajouter("maj_snapshot_wifi", {{"snapshotJson", TypeArgument::texte}},
            [](const ArgumentsLus& a, ContexteCommande& c) {
                return maj_snapshot_wifi(c.wifi, a.texte("snapshotJson"));
            });
    ajouter("tirer_mutations_wifi", {},
            [](const ArgumentsLus&, ContexteCommande& c) { return tirer_mutations_wifi(c.wifi); });
    ajouter("confirmer_mutations_wifi",
            {{"jusqua", TypeArgument::entier},
             {"comptesGen", TypeArgument::entier},
             {"invitationsGen", TypeArgument::entier}},
            [](const ArgumentsLus& a, ContexteCommande& c) {
                return confirmer_mutations_wifi(c.wifi, a.entier("jusqua"), a.entier("comptesGen"),
                                                a.entier("invitationsGen"));
            });
    ajouter("revoquer_session_wifi", {{"token", TypeArgument::texte}},
            [](const ArgumentsLus& a, ContexteCommande& c) {
                return revoquer_session_wifi(c.wifi, a.texte("token"));
            });
    ajouter("debloquer_compte_wifi", {{"identifiant", TypeArgument::texte}},
            [](const ArgumentsLus& a, ContexteCommande& c) {
                return debloquer_compte_wifi(c.wifi, a.texte("identifiant"));
            });
    ajouter("decider_demande_wifi", {{"demandeId", TypeArgument::texte}, {"accepter", TypeArgument::booleen}},
            [](const ArgumentsLus& a, ContexteCommande& c) {
                return decider_demande_wifi(c.wifi, a.texte("demandeId"), a.booleen("accepter"));
            });
}

}  // namespace zorvel
