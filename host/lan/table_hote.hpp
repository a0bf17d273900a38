#pragma once
// One table of the owner's records as the host holds it. Rows are shared and never changed once
// stored: a write replaces a row's pointer, so a reader that took the rows under the state lock may
// use them after releasing it while the table goes on changing. A row is kept as its compact JSON
// alone, written once when the row is stored, so a snapshot of the whole copy is a concatenation; the
// few rows a write looks into are read again from those bytes (a tree per row took four times the
// bytes, for every row of every table). An index by `id` keeps a write's cost the same whatever the
// size of the table.

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/champs.hpp"

namespace zorvel {

/// The generation number last given to the owner's data in this process (see
/// marquer_donnees_changees): numbers only grow, so a row made now is in no generation up to it.
std::uint64_t derniere_generation();
/// A generation number never given before in the process.
std::uint64_t nouvelle_generation();

struct LigneHote {
    explicit LigneHote(const nlohmann::json& v);
    LigneHote(std::string octets, std::optional<std::string> id);
    std::string octets;             ///< the row as compact JSON with sorted keys
    std::optional<std::string> id;  ///< its `id` when that is a text: rows without one are never matched
    /// derniere_generation() when the row was made: the generations that may hold it come after it.
    std::uint64_t naissance;
    /// The row as a JSON value, read again from `octets`.
    nlohmann::json valeur() const;
};
using LigneTable = std::shared_ptr<const LigneHote>;

/// What a reader keeps of a table once the lock is released: the rows (null where a row was
/// removed), or the owner's value when it is not a list. The list itself is shared with the table
/// until the table next changes (it then writes into a copy of its own), so a reader costs a pointer.
struct VueTable {
    std::shared_ptr<const std::vector<LigneTable>> lignes;
    std::shared_ptr<const nlohmann::json> autre;
    const std::vector<LigneTable>& rangees() const {
        static const std::vector<LigneTable> aucune;
        return lignes ? *lignes : aucune;
    }
};

/// Writes the compact JSON of the table (an array of its rows, or the owner's other value) through
/// `ecrire(std::string_view)`, piece by piece.
template <class Ecrire>
void ecrire_vue_table(const VueTable& vue, Ecrire&& ecrire) {
    if (vue.autre) {
        ecrire(ecrire_json(*vue.autre));
        return;
    }
    ecrire("[");
    bool premiere = true;
    for (const auto& ligne : vue.rangees()) {
        if (!ligne) continue;
        if (!premiere) ecrire(",");
        premiere = false;
        ecrire(ligne->octets);
    }
    ecrire("]");
}

/// Appends the same to `sortie`.
void ecrire_vue_table(const VueTable& vue, std::string& sortie);

/// Finds, for each row of a table being read again (a push), the row a held table already has with
/// the same id and bytes: that row is used instead, so a push costs only the rows that changed, the
/// others staying shared with every generation that holds them. Rows are looked for at the same place
/// first, then by id (an owner that reorders its rows).
class RepriseLignes {
public:
    explicit RepriseLignes(VueTable detenue) : detenue_(std::move(detenue)) {}
    /// The held row equal to `valeur`, read at `position` of the new table, else a new row of it. A
    /// row held is found from the bytes alone, without making a row that would go at once: a push of
    /// a large club's tables would otherwise make and free a hundred thousand rows, and the table's
    /// index, made next, would take their places all over the heap.
    LigneTable reprendre(std::size_t position, const nlohmann::json& valeur);

private:
    VueTable detenue_;
    std::unordered_map<std::string_view, const LigneTable*> par_id_;  ///< built at the first miss
};

class TableHote {
public:
    /// An empty list.
    TableHote();
    /// The owner's value: an array gives the rows in order; any other value is kept as it came and
    /// takes no write (the owner's snapshots always carry lists).
    TableHote(nlohmann::json valeur);  // NOLINT: implicit, tables are assigned from JSON
    /// The table a reader kept: the same rows, shared, indexed again.
    explicit TableHote(const VueTable& vue);
    /// A list of rows already in the host's form, in order.
    explicit TableHote(std::vector<LigneTable> lignes);

    bool est_liste() const { return !autre_; }
    /// Rows held (0 for a value that is not a list).
    std::size_t taille() const { return lignes_->size() - trous_; }

    /// The first row whose `id` is a text equal to `id` (read again from its bytes), or nothing.
    std::optional<nlohmann::json> trouver(std::string_view id) const;
    /// Replaces the first row whose `id` is the text `id` by `ligne`, or appends `ligne` when there
    /// is none. Nothing on a table that is not a list. The row replaced goes into `lachees` when given.
    void ecrire(std::string_view id, nlohmann::json ligne, std::vector<LigneTable>* lachees = nullptr);
    /// The same with a row already made (`ligne`, not null).
    void ecrire_ligne(std::string_view id, LigneTable ligne, std::vector<LigneTable>* lachees = nullptr);
    /// Removes every row whose `id` is the text `id`; the number removed. The rows go into `lachees`
    /// when given.
    std::size_t supprimer(std::string_view id, std::vector<LigneTable>* lachees = nullptr);

    /// Whether `ligne` (this very object) is one of the rows, found by its id (false for a row
    /// without one).
    bool contient(const LigneTable& ligne) const;
    /// The rows held, in order (null where a row was removed).
    const std::vector<LigneTable>& lignes() const { return *lignes_; }
    /// derniere_generation() when the list of rows was made: the generations that may share it come
    /// after it.
    std::uint64_t naissance_liste() const { return naissance_liste_; }

    /// The rows as a reader keeps them; cheap (pointers), for a copy taken under the lock.
    VueTable vue() const;
    /// The table as one JSON value (a copy): an array of the rows, or the owner's other value.
    nlohmann::json en_json() const;

    friend bool operator==(const TableHote& a, const TableHote& b) { return a.en_json() == b.en_json(); }

private:
    /// Position of the first row whose `id` is the text `id`, or npos.
    std::size_t position(std::string_view id) const;
    void indexer(std::size_t position);
    void desindexer(std::size_t position);
    void compacter();

    /// The rows as a writer may change them: a list readers share is copied first, and noted as let
    /// go (snapshot_partage.hpp).
    std::vector<LigneTable>& modifiables();

    /// null where a row was removed, until the next compaction; shared with readers' views.
    std::shared_ptr<std::vector<LigneTable>> lignes_ = std::make_shared<std::vector<LigneTable>>();
    std::uint64_t naissance_liste_ = derniere_generation();
    std::size_t trous_ = 0;
    /// Text id → positions of the rows holding it (owner's data may repeat an id).
    std::unordered_multimap<std::string, std::size_t> index_;
    std::shared_ptr<const nlohmann::json> autre_;
};

}  // namespace zorvel
