#pragma once
// The pending log: the collaborators' changes the host applied, each under its own number, kept
// until the owner confirms that it has them on disk. The owner's pull hands over the oldest ones
// without removing anything, so a crash of the owner between the pull and the confirmation loses
// nothing; the confirmation removes them and gives their memory back.
//
// Entries are shared and never changed once logged: a pull takes pointers under the state lock and
// writes them out after releasing it, while the log goes on changing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "lan/table_hote.hpp"

namespace zorvel {

struct EntreeAttente {
    nlohmann::json valeur;     ///< the entry as the owner receives it, its `numero` included
    std::uint64_t numero = 0;  ///< the host's own counter: never goes back, not even across restarts
    std::uint64_t taille = 0;  ///< bytes of `valeur` as compact JSON
    /// An upsert's row as the host stored it, shared with the table: a push replays the entry with
    /// it instead of writing the record again (none for an entry read back from the state file).
    LigneTable ligne;
};
using EntreeAttentePartagee = std::shared_ptr<const EntreeAttente>;

/// The entry `valeur` numbered `numero` (written into it as `numero`), with its size, and the row an
/// upsert stored.
EntreeAttentePartagee creer_entree_attente(nlohmann::json valeur, std::uint64_t numero,
                                           LigneTable ligne = nullptr);

class JournalAttente {
public:
    JournalAttente() = default;
    /// Entries as the state file holds them, in order: each keeps its `numero` when it is a whole
    /// number above the entry before it, and takes one above both that entry and `plancher` otherwise
    /// (a file from before entries were numbered, or a hand-edited one). Later numbers start above
    /// `plancher` and every entry.
    explicit JournalAttente(const std::vector<nlohmann::json>& entrees, std::uint64_t plancher = 0);

    std::size_t size() const { return entrees_.size(); }
    bool empty() const { return entrees_.empty(); }
    /// Bytes of JSON of the entries held, against the pending log's limit.
    std::uint64_t octets() const { return octets_; }
    /// The number of the last entry ever logged (0 before the first).
    std::uint64_t dernier_numero() const { return dernier_numero_; }
    std::uint64_t prochain_numero() const { return dernier_numero_ + 1; }
    /// Numbers from here on start above `numero` (read back from the state file).
    void remonter_numero(std::uint64_t numero) noexcept;

    const std::vector<EntreeAttentePartagee>& entrees() const { return entrees_; }
    const nlohmann::json& operator[](std::size_t i) const { return entrees_[i]->valeur; }
    const nlohmann::json& back() const { return entrees_.back()->valeur; }

    /// Room for one more entry, so that `ajouter` cannot fail.
    void reserver_une_place();
    /// Appends `entree`, numbered above every entry logged so far (prochain_numero() or more).
    /// Cannot fail once a place is reserved.
    void ajouter(EntreeAttentePartagee entree) noexcept;

    /// Oldest first: at most `max_entrees` entries and `max_octets` bytes of JSON, but always the
    /// first one when there is any, whatever its size.
    std::vector<EntreeAttentePartagee> premieres(std::size_t max_entrees, std::uint64_t max_octets) const;

    /// Removes the entries numbered up to `jusqua` and returns them, oldest first; the list's own
    /// memory is given back once it is mostly empty.
    std::vector<EntreeAttentePartagee> retirer_jusqua(std::uint64_t jusqua);

    /// Every entry removed; numbers go on from the last one.
    void vider() noexcept;

    /// The entries as JSON values, oldest first (a copy).
    std::vector<nlohmann::json> en_json() const;

private:
    std::vector<EntreeAttentePartagee> entrees_;
    std::uint64_t octets_ = 0;
    std::uint64_t dernier_numero_ = 0;
};

}  // namespace zorvel
