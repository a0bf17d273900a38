#include "lan/fichier_etat_contenu.hpp"

#include <algorithm>
#include <vector>

#include "json/champs.hpp"
#include "json/lecture_bornee.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/fichier_etat_disque.hpp"

namespace zorvel {

using nlohmann::json;
namespace fs = std::filesystem;

json champs_de_l_hote(const EtatHoteWifi& etat) {
    json champs = {{"comptes_gen", etat.comptes_gen},
                   {"comptes_modifies", etat.comptes_modifies},
                   {"comptes_modifies_ids", etat.comptes_modifies_ids},
                   {"demandes", etat.demandes},
                   {"invitations_gen", etat.invitations_gen},
                   {"invitations_modifiees", etat.invitations_modifiees},
                   {"secrets_refuses", etat.secrets_refuses}};
    // The lists themselves only while they hold changes the owner has not pulled: otherwise the
    // owner's own copy is the one that counts, and its secrets need not be on disk twice.
    if (etat.comptes_modifies) champs["comptes"] = etat.comptes;
    if (etat.invitations_modifiees) champs["invitations"] = etat.invitations;
    return champs;
}

std::expected<std::optional<json>, std::string> lire_etat_disque_wifi(const fs::path& chemin) {
    auto lecture = etat_wifi::lire_disque(chemin);
    if (!lecture.abimes.empty())
        return std::unexpected(
            etat_wifi::texte_fichier_illisible(lecture.abimes.front().first, lecture.abimes.front().second));
    return std::move(lecture.contenu);
}

namespace etat_wifi {
namespace {

void ajouter_liste(std::string& texte, const std::vector<json>& valeurs) {
    texte += '[';
    for (std::size_t i = 0; i < valeurs.size(); ++i) {
        if (i > 0) texte += ',';
        texte += ecrire_json(valeurs[i]);
    }
    texte += ']';
}

void ajouter_journal(std::string& texte, const JournalAttente& journal) {
    texte += '[';
    bool premiere = true;
    for (const auto& e : journal.entrees()) {
        if (!premiere) texte += ',';
        premiere = false;
        texte += ecrire_json(e->valeur);
    }
    texte += ']';
}

json& liste(json& contenu, const char* cle) {
    json& valeur = contenu[cle];
    if (!valeur.is_array()) valeur = json::array();
    return valeur;
}

bool meme_paire(const json& a, const json& b) {
    return lire_texte_opt(a, "table") == lire_texte_opt(b, "table") &&
           lire_texte_opt(a, "id") == lire_texte_opt(b, "id");
}

/// One journal line, replayed onto the file's content as the route or command that wrote it changed
/// memory. A line whose number the file already holds was folded into it and is skipped.
void appliquer_ligne(const json& ligne, json& contenu) {
    const auto seq = lire_entier(ligne, "seq");
    if (!seq || *seq <= lire_entier(contenu, "sequence").value_or(0)) return;
    contenu["sequence"] = *seq;
    if (const auto it = ligne.find("mutation"); it != ligne.end() && it->is_object()) {
        liste(contenu, "mutations").push_back(*it);
        if (const auto numero = lire_entier(*it, "numero"))
            contenu["numero"] = std::max(lire_entier(contenu, "numero").value_or(0), *numero);
        if (const auto op = lire_texte_opt(*it, "op_uuid")) {
            json& applied = liste(contenu, "applied_op_uuids");
            std::vector<std::string> textes;
            for (const auto& u : applied)
                if (u.is_string()) textes.push_back(u.get<std::string>());
            retenir_op_uuid(textes, *op);
            applied = textes;
        }
        // The tombstones as the route left them: the pair's old one lifted, a delete's own added.
        auto& tombstones = liste(contenu, "tombstones");
        const json paire = {
            {"table", lire_texte(*it, "table")},
            {"id", lire_texte(*it, "type") == "delete" ? lire_texte(*it, "id")
                                                       : lire_texte(it->value("record", json()), "id")}};
        tombstones.erase(std::remove_if(tombstones.begin(), tombstones.end(),
                                        [&](const json& t) { return meme_paire(t, paire); }),
                         tombstones.end());
        if (const auto t = ligne.find("tombstone"); t != ligne.end() && t->is_object())
            ajouter_tombstone(tombstones.get_ref<json::array_t&>(), *t);
    }
    // The device's highest change number, in the same line as the change it came with.
    if (const auto it = ligne.find("appareil"); it != ligne.end() && it->is_object()) {
        const auto compte_id = lire_texte(*it, "compte_id");
        const auto appareil = lire_texte(*it, "appareil");
        const auto seq = lire_entier(*it, "seq");
        if (seq && *seq <= SEQ_APPAREIL_MAX && est_identifiant_appareil(appareil))
            noter_appareil_json(contenu["appareils"], compte_id, appareil, *seq, lire_texte(*it, "op_uuid"),
                                lire_entier(contenu, "numero").value_or(0));
    }
    if (const auto it = ligne.find("confirmer"); it != ligne.end() && it->is_object()) {
        const auto jusqua = lire_entier(*it, "jusqua").value_or(0);
        auto& mutations = liste(contenu, "mutations").get_ref<json::array_t&>();
        std::erase_if(mutations, [&](const json& m) {
            const auto numero = lire_entier(m, "numero");
            return numero && *numero <= jusqua;
        });
        if (est_vrai(*it, "comptes")) {
            contenu["comptes_modifies"] = false;
            contenu["comptes_modifies_ids"] = json::array();
            contenu.erase("comptes");
        }
        if (est_vrai(*it, "invitations")) {
            contenu["invitations_modifiees"] = false;
            contenu.erase("invitations");
        }
    }
    if (const auto r = lire_entier(ligne, "revision"))
        contenu["revision"] = std::max(lire_entier(contenu, "revision").value_or(0), *r);
    if (const auto it = ligne.find("session"); it != ligne.end() && it->is_object())
        liste(contenu, "sessions").push_back(*it);
    if (const auto it = ligne.find("revoquer"); it != ligne.end() && it->is_array()) {
        for (const auto& jeton : *it) {
            if (!jeton.is_string()) continue;
            for (auto& s : liste(contenu, "sessions"))
                if (lire_texte_opt(s, "token") == jeton.get_ref<const std::string&>()) s["revoquee"] = true;
        }
    }
    // Written by hosts whose pull handed the log over for good.
    if (est_vrai(ligne, "tirage")) {
        liste(contenu, "mutations") = json::array();
        contenu["comptes_modifies"] = false;
        contenu["comptes_modifies_ids"] = json::array();
        contenu["invitations_modifiees"] = false;
        contenu.erase("comptes");
        contenu.erase("invitations");
    }
    if (const auto it = ligne.find("remplacer"); it != ligne.end() && it->is_object())
        for (const auto& [cle, valeur] : it->items()) contenu[cle] = valeur;
}

/// The journal's lines in order, up to the first one that is not whole JSON; false when it holds none.
/// A crash in the middle of an append leaves the last line without its line feed, and that ends the
/// journal quietly; a whole line that is not a JSON object is damage, whose reason is returned (the
/// lines before it are replayed all the same).
std::expected<bool, std::string> lire_journal(const fs::path& chemin, json& contenu) {
    const auto texte = lire_fichier(chemin_journal_wifi(chemin));
    if (!texte) return std::unexpected(texte.error());
    if (!*texte) return false;
    const std::string_view octets = **texte;
    bool lu = false;
    std::size_t debut = 0;
    for (std::size_t numero = 1; debut < octets.size(); ++numero) {
        const auto fin = octets.find('\n', debut);
        if (fin == std::string::npos) break;  // a line cut by a crash in the middle of its append
        const auto ligne = lire_json_borne(octets.substr(debut, fin - debut));
        if (!ligne || !ligne->is_object())
            return std::unexpected("ligne " + std::to_string(numero) + " illisible");
        appliquer_ligne(*ligne, contenu);
        lu = true;
        debut = fin + 1;
    }
    return lu;
}

}  // namespace

std::string contenu_complet(const EtatHoteWifi& etat) {
    const json hote = champs_de_l_hote(etat);
    const auto cle = [&](std::string& texte, const char* nom) {
        texte += ",\"";
        texte += nom;
        texte += "\":";
        texte += ecrire_json(hote.at(nom));
    };
    std::string texte = R"({"appareils":)";
    texte += ecrire_json(etat.appareils.en_json());
    texte += R"(,"applied_op_uuids":)";
    texte += ecrire_json(json(etat.applied_op_uuids));
    if (hote.contains("comptes")) cle(texte, "comptes");
    cle(texte, "comptes_gen");
    cle(texte, "comptes_modifies");
    cle(texte, "comptes_modifies_ids");
    cle(texte, "demandes");
    if (hote.contains("invitations")) cle(texte, "invitations");
    cle(texte, "invitations_gen");
    cle(texte, "invitations_modifiees");
    texte += R"(,"mutations":)";
    ajouter_journal(texte, etat.mutations);
    texte += R"(,"numero":)";
    texte += std::to_string(etat.mutations.dernier_numero());
    texte += R"(,"revision":)";
    texte += std::to_string(etat.revision);
    cle(texte, "secrets_refuses");
    texte += R"(,"sequence":)";
    texte += std::to_string(etat.sequence_etat);
    texte += R"(,"sessions":)";
    ajouter_liste(texte, etat.sessions);
    texte += R"(,"tombstones":)";
    ajouter_liste(texte, etat.tombstones);
    texte += '}';
    return texte;
}

std::string texte_fichier_illisible(const fs::path& chemin, std::string_view raison) {
    return "Fichier d'état du partage Wi-Fi illisible (" + chemin.string() + ") : " + std::string(raison) +
           ".";
}

LectureDisque lire_disque(const fs::path& chemin) {
    LectureDisque lecture;
    json contenu = json::object();
    bool lu = false;
    if (const auto texte = lire_fichier(chemin); !texte) {
        lecture.abimes.emplace_back(chemin, texte.error());
    } else if (*texte) {
        auto fichier = lire_json_borne(**texte);
        if (!fichier && fichier.error().nature == ErreurJson::Nature::trop_profond)
            lecture.abimes.emplace_back(chemin, fichier.error().description);
        else if (!fichier)
            lecture.abimes.emplace_back(chemin, "ce n'est pas du JSON");
        else if (!fichier->is_object())
            lecture.abimes.emplace_back(chemin, "ce n'est pas un objet JSON");
        else {
            contenu = std::move(*fichier);
            lu = true;
        }
    }
    if (const auto journal = lire_journal(chemin, contenu); !journal)
        lecture.abimes.emplace_back(chemin_journal_wifi(chemin), journal.error());
    else if (*journal)
        lu = true;
    if (lu) lecture.contenu = std::move(contenu);
    return lecture;
}

}  // namespace etat_wifi
}  // namespace zorvel
