#include "lan/lecture_snapshot.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace zorvel {

using nlohmann::json;

namespace {

/// The tables' rows by table name, in the order read; the tree the reader builds keeps each list empty.
using LignesLues = std::map<std::string, std::vector<LigneTable>>;

std::map<std::string, TableHote> assembler_tables(json& tables, LignesLues& lignes) {
    std::map<std::string, TableHote> resultat;
    for (auto& [nom, valeur] : tables.get_ref<json::object_t&>()) {
        if (!valeur.is_array()) {
            resultat.emplace(nom, TableHote(std::move(valeur)));
            valeur = nullptr;
            continue;
        }
        auto lues = lignes.find(nom);
        std::vector<LigneTable> rangees =
            lues != lignes.end() ? std::move(lues->second) : std::vector<LigneTable>{};
        // Rows the reader left in the tree (none from the text; all of them from a value).
        for (auto& reste : valeur.get_ref<json::array_t&>()) {
            rangees.push_back(std::make_shared<const LigneHote>(reste));
            reste = nullptr;
        }
        valeur = nullptr;
        resultat.emplace(nom, TableHote(std::move(rangees)));
    }
    return resultat;
}

}  // namespace

std::expected<SnapshotLu, ErreurJson> lire_snapshot(std::string_view texte,
                                                    const std::map<std::string, VueTable>& detenues) {
    using Evenement = json::parse_event_t;
    // Where the reader stands: levels are counted by the library from the root (0).
    bool racine_objet = false;
    std::string cle_racine;
    bool dans_tables = false;
    std::string table;
    bool dans_liste = false;
    LignesLues lignes;
    std::map<std::string, RepriseLignes> reprises;
    RepriseLignes* reprise = nullptr;  ///< the current table's, when the host holds it
    const json::parser_callback_t rappel = [&](int niveau, Evenement evenement, json& valeur) {
        switch (niveau) {
            case 0:
                if (evenement == Evenement::object_start) racine_objet = true;
                return true;
            case 1:
                if (evenement == Evenement::key && racine_objet) cle_racine = valeur.get<std::string>();
                // A second "tables" replaces the first, as the tree's own key does.
                if (evenement == Evenement::object_start && racine_objet && cle_racine == "tables") {
                    dans_tables = true;
                    lignes.clear();
                }
                if (evenement == Evenement::object_end || evenement == Evenement::array_end ||
                    evenement == Evenement::value)
                    dans_tables = false;
                return true;
            case 2:
                if (!dans_tables) return true;
                if (evenement == Evenement::key) table = valeur.get<std::string>();
                if (evenement == Evenement::array_start) {
                    dans_liste = true;
                    lignes[table].clear();
                    reprise = nullptr;
                    if (const auto d = detenues.find(table); d != detenues.end())
                        reprise = &reprises.insert_or_assign(table, RepriseLignes(d->second)).first->second;
                }
                if (evenement == Evenement::array_end) dans_liste = false;
                return true;
            case 3: {
                // A whole row: turned into the host's form, and left out of the tree.
                const bool ligne = evenement == Evenement::value || evenement == Evenement::object_end ||
                                   evenement == Evenement::array_end;
                if (!dans_tables || !dans_liste || !ligne) return true;
                auto& lues = lignes[table];
                lues.push_back(reprise ? reprise->reprendre(lues.size(), valeur)
                                       : std::make_shared<const LigneHote>(valeur));
                valeur = nullptr;
                return false;
            }
            default:
                return true;
        }
    };
    auto lu = lire_json_borne_filtre(texte, rappel);
    if (!lu) return std::unexpected(std::move(lu.error()));
    SnapshotLu snapshot{std::move(*lu), std::nullopt};
    if (snapshot.valeur.is_object())
        if (const auto it = snapshot.valeur.find("tables"); it != snapshot.valeur.end() && it->is_object())
            snapshot.tables = assembler_tables(*it, lignes);
    return snapshot;
}

SnapshotLu snapshot_de_json(json snapshot) {
    SnapshotLu lu{std::move(snapshot), std::nullopt};
    LignesLues aucune;
    if (lu.valeur.is_object())
        if (const auto it = lu.valeur.find("tables"); it != lu.valeur.end() && it->is_object())
            lu.tables = assembler_tables(*it, aucune);
    return lu;
}

}  // namespace zorvel
