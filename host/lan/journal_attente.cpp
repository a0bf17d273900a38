/*
 * Builds and trims the pending log. Entries are numbered in increasing order and shared as
 * immutable pointers. A running byte total and the last number ever used are kept beside the list.
 * reserver_une_place must precede ajouter so that appending cannot throw. retirer_jusqua removes a
 * confirmed prefix and subtracts those entries' sizes.
 */
#include "lan/journal_attente.hpp"

#include <algorithm>
#include <utility>

#include "json/champs.hpp"

namespace zorvel {

using nlohmann::json;

EntreeAttentePartagee creer_entree_attente(json valeur, std::uint64_t numero, LigneTable ligne) {
    auto entree = std::make_shared<EntreeAttente>();
    entree->ligne = std::move(ligne);
    // The number goes into the JSON before measuring, so taille counts it.
    valeur["numero"] = numero;
    entree->taille = ecrire_json(valeur).size();
    entree->valeur = std::move(valeur);
    entree->numero = numero;
    return entree;
}

JournalAttente::JournalAttente(const std::vector<json>& entrees, std::uint64_t plancher) {
    entrees_.reserve(entrees.size());
    std::uint64_t precedent = 0;
    for (const auto& valeur : entrees) {
        const auto lu = lire_entier(valeur, "numero");
        // With plancher 10 and read numbers 5, 3 and absent, the entries get 5 (above 0), 11 (3 is
        // not above 5, so max(5, 10) + 1) and 12.
        const std::uint64_t numero = lu && *lu > precedent ? *lu : std::max(precedent, plancher) + 1;
        auto entree = creer_entree_attente(valeur, numero);
        precedent = numero;
        octets_ += entree->taille;
        entrees_.push_back(std::move(entree));
    }
    // An empty log still starts numbering above plancher.
    dernier_numero_ = std::max(plancher, precedent);
}

void JournalAttente::remonter_numero(std::uint64_t numero) noexcept {
    dernier_numero_ = std::max(dernier_numero_, numero);
}

void JournalAttente::reserver_une_place() {
    // Geometric growth, as push_back's: reserving one more each time would move the whole log at
    // every write.
    if (entrees_.size() == entrees_.capacity())
        entrees_.reserve(std::max<std::size_t>(16, entrees_.capacity() * 2));
}

void JournalAttente::ajouter(EntreeAttentePartagee entree) noexcept {
    octets_ += entree->taille;
    // The max keeps the counter from going back if an entry carries a lower number.
    dernier_numero_ = std::max(dernier_numero_, entree->numero);
    entrees_.push_back(std::move(entree));
}

std::vector<EntreeAttentePartagee> JournalAttente::premieres(std::size_t max_entrees,
                                                             std::uint64_t max_octets) const {
    std::vector<EntreeAttentePartagee> choisies;
    std::uint64_t octets = 0;
    for (const auto& entree : entrees_) {
        if (choisies.size() >= max_entrees) break;
        // The first entry is taken whatever its size. With max_octets 100 and sizes 150 then 10,
        // only the first is returned. A max_entrees of 0 returns none.
        if (!choisies.empty() && octets + entree->taille > max_octets) break;
        octets += entree->taille;
        choisies.push_back(entree);
    }
    return choisies;
}

std::vector<EntreeAttentePartagee> JournalAttente::retirer_jusqua(std::uint64_t jusqua) {
    // Entries are in the order of their numbers: the confirmed ones are a prefix.
    const auto fin = std::find_if(entrees_.begin(), entrees_.end(),
                                  [&](const EntreeAttentePartagee& e) { return e->numero > jusqua; });
    // Moving out leaves empty pointers in the prefix, which the next line erases.
    std::vector<EntreeAttentePartagee> retirees(std::make_move_iterator(entrees_.begin()),
                                                std::make_move_iterator(fin));
    entrees_.erase(entrees_.begin(), fin);
    for (const auto& e : retirees) octets_ -= e->taille;
    // The list of pointers itself is small, but a log that held 20,000 entries once should not keep
    // their room for good.
    if (entrees_.capacity() > 64 && entrees_.size() < entrees_.capacity() / 4) entrees_.shrink_to_fit();
    return retirees;
}

void JournalAttente::vider() noexcept {
    // dernier_numero_ is kept, so later entries never reuse a number.
    entrees_.clear();
    octets_ = 0;
}

std::vector<json> JournalAttente::en_json() const {
    std::vector<json> valeurs;
    valeurs.reserve(entrees_.size());
    // Each value is copied, so the result does not depend on the shared entries.
    for (const auto& e : entrees_) valeurs.push_back(e->valeur);
    return valeurs;
}

}  // namespace zorvel
