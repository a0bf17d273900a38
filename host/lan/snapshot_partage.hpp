#pragma once
// What every snapshot reply of one generation of the owner's data shares, and what superseded
// generations still hold. A device's reply is its own few keys (its account, the revision) followed by
// the end every reply of the generation sends: the structure, each table's rows and the tombstones.
// That end is never written out as one text: it is sent piece by piece from the rows themselves,
// which are shared and never changed once stored (table_hote.hpp). So a generation costs its index
// (a pointer a row) and the few texts of its own; a row costs again only once a change lets it go
// while a slow reply of an older generation still sends it. The generation being read the most may
// also hold a copy of its end in a memory file, which its replies send without copying the bytes;
// one generation at a time holds one, and no reply keeps it (see copier_fin_snapshot).

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lan/http/corps_fichier.hpp"
#include "lan/table_hote.hpp"

namespace zorvel {

/// The data of one generation as a reader keeps it once the lock is released: pointers to the rows,
/// copies of the small rest.
struct DonneesCapturees {
    std::uint64_t generation = 0;
    nlohmann::json structure;
    std::vector<std::pair<std::string, VueTable>> tables;  ///< byte order of the names
    std::vector<nlohmann::json> tombstones;
};

/// `"structure":…,"tables":{…},"tombstones":[…]}`, the end of a snapshot reply of one generation,
/// whose keys come after the device's own ones in sorted order: compact JSON, held as the captured
/// rows and the few texts around them, and sent piece by piece (`morceaux`, `avancer`).
class FinSnapshot {
public:
    /// Where a reply stands in the end: a piece and the bytes of it already sent.
    struct Position {
        std::uint32_t table = 0;
        std::uint8_t etape = 0;
        std::size_t ligne = 0;
        std::size_t decalage = 0;
    };

    /// Writes the small texts; the rows are kept as captured. The tombstones' values are let go.
    explicit FinSnapshot(DonneesCapturees donnees);

    std::uint64_t generation() const { return generation_; }
    /// Bytes of the end, as sent.
    std::size_t taille() const { return taille_; }
    /// Memory this generation holds of its own: its texts (its tables' lists of rows are shared with
    /// the data, and counted once the data let them go).
    std::size_t octets_propres() const { return octets_propres_; }

    /// The pieces from `position` on, into `morceaux`, until it is full or they add up to
    /// `octets_max` at least; their number (0 once the end is sent).
    std::size_t morceaux(Position position, std::span<std::string_view> morceaux,
                         std::size_t octets_max) const;
    /// Moves `position` on by `octets` bytes.
    void avancer(Position& position, std::size_t octets) const;
    /// The position `octets` bytes into the end: where a reply that went on from the copy goes on
    /// from the rows.
    Position position_a(std::size_t octets) const;
    /// The whole end as one text (tests, small replies).
    std::string texte() const;

    /// The end written out whole in a memory file, while this generation holds one: a reply sends
    /// from it without copying the bytes (sendfile). Replies look it up at each write and never keep
    /// it, so that a copy goes as soon as a newer generation's replaces it.
    std::shared_ptr<const CorpsFichier> copie() const { return copie_.load(); }
    /// Counts `octets` sent from the rows; true for the one call that passes twice the end's size:
    /// from then on a copy costs less than going on sending from the rows.
    bool compter_envoi(std::size_t octets) const;

private:
    friend void copier_fin_snapshot(std::shared_ptr<const FinSnapshot> fin);
    template <class Ecrire>
    void ecrire(Ecrire&& ecrire) const;

    std::string_view morceau(const Position& p) const;
    void suivant(Position& p) const;
    void entrer_table(Position& p, std::size_t table) const;
    /// The first row held from `ligne` on in table `table`, or its number of rows.
    std::size_t ligne_tenue(std::size_t table, std::size_t ligne) const;

    std::uint64_t generation_;
    std::vector<VueTable> tables_;
    std::string tete_;                     ///< "structure":…,"tables":{
    std::vector<std::string> ouvertures_;  ///< [,]"name":[ or [,]"name":value
    std::string queue_;                    ///< },"tombstones":[…]}
    std::size_t taille_ = 0;
    std::size_t octets_propres_ = 0;
    mutable std::atomic<std::shared_ptr<const CorpsFichier>> copie_;
    mutable std::atomic<std::size_t> envoyes_{0};
};

using FinSnapshotPartagee = std::shared_ptr<const FinSnapshot>;

/// Writes the end of `fin` whole into a memory file, on a thread of its own, when `fin` is still the
/// newest generation of the owner's data and no other copy is being written; the copy then takes
/// the place of the one an older generation held. So the replies of the generation many devices
/// read go out without copying, while what copies cost stays two at most (the one held and the one
/// being written), whatever slow readers do: their replies go on from the rows once their
/// generation's copy is gone. Ends smaller than a memory file is worth are never copied.
void copier_fin_snapshot(FinSnapshotPartagee fin);

/// The generation whose end a copy is held of now (0: none), and whether one is being written
/// (tests).
std::pair<std::uint64_t, bool> copie_fin_snapshot_tenue();

/// The same bytes as one text.
std::string ecrire_fin_snapshot(const DonneesCapturees& donnees);

class CacheSnapshot {
public:
    /// What `demander` hands a caller: the end, or a build to wait for, or the duty to build.
    struct Demande {
        FinSnapshotPartagee pret;                          ///< ready: this generation was built already
        std::shared_future<FinSnapshotPartagee> en_cours;  ///< another caller builds this generation
        std::shared_ptr<std::promise<FinSnapshotPartagee>> a_construire;  ///< this caller builds it
    };

    /// Under the state lock, so that the generation asked is the state's current one.
    Demande demander(std::uint64_t generation);

    /// Off the lock, by the caller `demander` chose: builds the end, hands it to everyone waiting
    /// and keeps it for later callers of the same generation.
    FinSnapshotPartagee construire(const std::shared_ptr<std::promise<FinSnapshotPartagee>>& promesse,
                                   DonneesCapturees donnees);

private:
    std::mutex verrou_;
    std::uint64_t generation_publiee_ = 0;
    FinSnapshotPartagee publiee_;  ///< none until a first build
    std::uint64_t generation_en_cours_ = 0;
    std::shared_future<FinSnapshotPartagee> en_cours_;
};

// ---- Rows let go while older generations may still hold them ---------------------------------
//
// A row is in the generations after its birth (LigneHote::naissance) up to the one current when a
// change let it go. Each such row is noted, with those two numbers, for as long as a reply of a
// generation between them may still send it: the connection loop asks which of the generations its
// replies hold keep what, and bounds the total. One list for the process, as the numbers are.

/// Notes `lignes`, let go now by the current data (a write replaced or removed them).
void noter_lignes_lachees(std::span<const LigneTable> lignes);
/// Notes a table's list of rows, made after generation `naissance` and `octets` large, let go now
/// by the current data while readers may still hold it.
void noter_liste_lachee(std::uint64_t naissance, std::size_t octets);
/// Notes the rows of `ancienne` that `nouvelle` (null: none) does not hold, and its list: a table
/// replaced while the data were at generation `mort`. Off the state lock: a large club's tables are
/// a hundred thousand rows to look at.
void noter_table_remplacee(const TableHote& ancienne, const VueTable* nouvelle, std::uint64_t mort);

/// Bytes of let-go rows that the generations `epinglees` (in increasing order) hold: `total`, each
/// counted once; `propres[i]`, those that only `epinglees[i]` holds, freed if its replies go.
struct OctetsEpingles {
    std::size_t total = 0;
    std::vector<std::size_t> propres;
};
OctetsEpingles octets_lignes_epinglees(std::span<const std::uint64_t> epinglees);

/// Forgets the rows let go before `generation`: no reply of an older generation is left.
void oublier_lignes_lachees_avant(std::uint64_t generation);

/// Rows noted and not forgotten (tests).
std::size_t lignes_lachees_notees();

}  // namespace zorvel
