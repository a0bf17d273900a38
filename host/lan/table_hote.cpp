/*
 * Keeps one table of the owner's shared data either as a shared list of immutable rows, each held
 * as its compact JSON bytes, or, when the value is not a list, as that value whole. An index maps
 * each text `id` to its row positions and is rebuilt or patched on every change. Writes go through
 * `modifiables`, which copies the list when a reader's `VueTable` still shares it and notes the
 * old list as let go. Removed rows leave null holes until `compacter` sweeps them. Rows record the
 * generation current when made, from a process-wide counter that `nouvelle_generation` raises.
 */
#include "lan/table_hote.hpp"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "json/champs.hpp"
#include "lan/etat.hpp"
#include "lan/snapshot_partage.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

// Returned by `position` when no row carries the id; never a valid index.
constexpr auto AUCUNE = static_cast<std::size_t>(-1);

/// The row's `id` when it is a text: rows without one are never matched by a write.
std::optional<std::string> id_texte(const json& ligne) {
    if (!ligne.is_object()) return std::nullopt;
    const auto it = ligne.find("id");
    if (it == ligne.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

namespace {
std::atomic<std::uint64_t> g_derniere_generation{0};
}  // namespace

std::uint64_t derniere_generation() { return g_derniere_generation.load(); }

// Pre-increment: the first generation handed out is 1, so 0 never names one.
std::uint64_t nouvelle_generation() { return ++g_derniere_generation; }

LigneHote::LigneHote(const json& v) : LigneHote(ecrire_json(v), id_texte(v)) {}

// A row takes the last generation given, not a new one: it is in none of the generations up to it,
// which is why `noter` skips rows whose birth is not below `mort`.
LigneHote::LigneHote(std::string o, std::optional<std::string> i)
    : octets(std::move(o)), id(std::move(i)), naissance(derniere_generation()) {}

json LigneHote::valeur() const {
    // Bytes this host wrote from a tree of bounded depth: they read back whole.
    return json::parse(octets, nullptr, false);
}

void ecrire_vue_table(const VueTable& vue, std::string& sortie) {
    // Two bytes for the brackets and one per held row for a comma, one more than written: two
    // 10-byte rows reserve 24 bytes for 23.
    std::size_t taille = sortie.size() + 2;
    for (const auto& ligne : vue.rangees())
        if (ligne) taille += ligne->octets.size() + 1;
    sortie.reserve(taille);
    ecrire_vue_table(vue, [&](std::string_view morceau) { sortie += morceau; });
}

TableHote::TableHote() = default;

TableHote::TableHote(json valeur) {
    if (!valeur.is_array()) {
        autre_ = std::make_shared<const json>(std::move(valeur));
        return;
    }
    auto& lignes = valeur.get_ref<json::array_t&>();
    lignes_->reserve(lignes.size());
    for (auto& ligne : lignes) {
        lignes_->push_back(std::make_shared<const LigneHote>(ligne));
        // Each element's tree is freed once its bytes are written, so the whole array never exists
        // twice.
        ligne = nullptr;  // its tree goes at once
        indexer(lignes_->size() - 1);
    }
}

TableHote::TableHote(std::vector<LigneTable> lignes)
    : lignes_(std::make_shared<std::vector<LigneTable>>(std::move(lignes))) {
    // Nulls go before indexing, so the indexed positions are the final ones.
    std::erase(*lignes_, nullptr);
    for (std::size_t i = 0; i < lignes_->size(); ++i) indexer(i);
}

TableHote::TableHote(const VueTable& vue) : autre_(vue.autre) {
    if (autre_) return;
    lignes_->reserve(vue.rangees().size());
    for (const auto& ligne : vue.rangees()) {
        if (!ligne) continue;
        lignes_->push_back(ligne);
        indexer(lignes_->size() - 1);
    }
}

std::vector<LigneTable>& TableHote::modifiables() {
    // A count above one means a `VueTable` from `vue()` still shares the list; writing in place
    // would change what its reply sends.
    if (lignes_.use_count() > 1) {
        // A reader holds the list: it keeps it, and this table writes into a copy from now on.
        auto copie = std::make_shared<std::vector<LigneTable>>(*lignes_);
        noter_liste_lachee(naissance_liste_, lignes_->capacity() * sizeof(LigneTable));
        lignes_ = std::move(copie);
        // The copy is born now: only generations after this one can hold it.
        naissance_liste_ = derniere_generation();
    }
    return *lignes_;
}

std::size_t TableHote::position(std::string_view id) const {
    std::size_t premiere = AUCUNE;
    const auto [debut, fin] = index_.equal_range(std::string(id));
    // Several rows may share an id; the lowest position wins, the first row as the replay expects.
    for (auto it = debut; it != fin; ++it) premiere = std::min(premiere, it->second);
    return premiere;
}

void TableHote::indexer(std::size_t position) {
    if (const auto& id = (*lignes_)[position]->id) index_.emplace(*id, position);
}

void TableHote::desindexer(std::size_t position) {
    const auto& id = (*lignes_)[position]->id;
    if (!id) return;
    const auto [debut, fin] = index_.equal_range(*id);
    for (auto it = debut; it != fin; ++it)
        if (it->second == position) {
            index_.erase(it);
            return;
        }
}

std::optional<json> TableHote::trouver(std::string_view id) const {
    const auto p = position(id);
    if (p == AUCUNE) return std::nullopt;
    return (*lignes_)[p]->valeur();
}

void TableHote::ecrire(std::string_view id, json ligne, std::vector<LigneTable>* lachees) {
    if (autre_) return;
    ecrire_ligne(id, std::make_shared<const LigneHote>(ligne), lachees);
}

void TableHote::ecrire_ligne(std::string_view id, LigneTable nouvelle, std::vector<LigneTable>* lachees) {
    if (autre_) return;
    auto& lignes = modifiables();
    const auto p = position(id);
    if (p == AUCUNE) {
        lignes.push_back(std::move(nouvelle));
        indexer(lignes.size() - 1);
        return;
    }
    // The new row may carry another id than the one it replaces (a replayed record without one).
    desindexer(p);
    // The replaced row goes to the caller, who notes it as let go.
    if (lachees) lachees->push_back(lignes[p]);
    lignes[p] = std::move(nouvelle);
    indexer(p);
}

std::size_t TableHote::supprimer(std::string_view id, std::vector<LigneTable>* lachees) {
    const auto [debut, fin] = index_.equal_range(std::string(id));
    // Returning before `modifiables` keeps a delete that matches nothing from copying a shared
    // list.
    if (debut == fin) return 0;
    auto& lignes = modifiables();
    std::size_t retirees = 0;
    for (auto it = debut; it != fin; ++it) {
        if (lachees) lachees->push_back(lignes[it->second]);
        lignes[it->second].reset();
        ++retirees;
    }
    index_.erase(debut, fin);
    trous_ += retirees;
    // Removing in place would shift every later row and its index entry; holes are swept once
    // they are as many as the rows, so each removal costs a constant share of a sweep.
    if (trous_ > 64 && trous_ * 2 > lignes.size()) compacter();
    return retirees;
}

void TableHote::compacter() {
    auto& lignes = modifiables();
    std::erase(lignes, nullptr);
    trous_ = 0;
    index_.clear();
    // Erasing the holes shifts later rows, so every position is indexed again.
    for (std::size_t i = 0; i < lignes.size(); ++i) indexer(i);
}

LigneTable RepriseLignes::reprendre(std::size_t position, const json& valeur) {
    auto octets = ecrire_json(valeur);
    auto id = id_texte(valeur);
    const auto nouvelle = [&] { return std::make_shared<const LigneHote>(std::move(octets), std::move(id)); };
    if (!id || detenue_.autre) return nouvelle();
    const auto egale = [&](const LigneTable& a) { return a && a->id == id && a->octets == octets; };
    const auto& avant = detenue_.rangees();
    // Same id and bytes at the same place: the held row is returned as it is, keeping its
    // identity.
    if (position < avant.size() && egale(avant[position])) return avant[position];
    if (par_id_.empty()) {
        par_id_.reserve(avant.size());
        for (const auto& a : avant)
            if (a && a->id) par_id_.try_emplace(*a->id, &a);
    }
    // Returning the held pointer lets `noter_table_remplacee`, which compares rows by identity,
    // treat an unchanged row as still held and not count it again.
    if (const auto it = par_id_.find(*id); it != par_id_.end() && egale(*it->second)) return *it->second;
    return nouvelle();
}

bool TableHote::contient(const LigneTable& ligne) const {
    // A row without an id is not looked for among all the others: taken as not held.
    if (!ligne || !ligne->id) return false;
    const auto [debut, fin] = index_.equal_range(*ligne->id);
    for (auto it = debut; it != fin; ++it)
        if ((*lignes_)[it->second] == ligne) return true;
    return false;
}

// The view shares the list and its other value; the next write copies the list rather than change
// it under the view.
VueTable TableHote::vue() const { return VueTable{lignes_, autre_}; }

json TableHote::en_json() const {
    if (autre_) return *autre_;
    json tableau = json::array();
    for (const auto& l : *lignes_)
        if (l) tableau.push_back(l->valeur());
    return tableau;
}

}  // namespace zorvel
