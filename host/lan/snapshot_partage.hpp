#pragma once
// The bytes every snapshot reply shares, built once per change of the owner's data and off the host
// lock. A device's reply is its own few keys (its account, the revision) followed by these bytes,
// which every reply until the next change sends without copying them. Large ones are written
// straight into a sealed memory file, which the replies send from: they are never in this process's
// heap (tens of megabytes a generation, several generations alive while slow readers finish).

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lan/http/corps_fichier.hpp"
#include "lan/table_hote.hpp"

namespace zorvel {

using OctetsPartages = std::shared_ptr<const std::string>;

/// The shared bytes of one generation: in a memory file (`fichier`), or in memory (`octets`) when
/// they are small or the system refused the file.
struct CorpsPartage {
    OctetsPartages octets;
    std::shared_ptr<const CorpsFichier> fichier;
};

/// The data of one generation as a reader keeps it once the lock is released: pointers to the rows,
/// copies of the small rest.
struct DonneesCapturees {
    std::uint64_t generation = 0;
    nlohmann::json structure;
    std::vector<std::pair<std::string, VueTable>> tables;  ///< byte order of the names
    std::vector<nlohmann::json> tombstones;
};

/// `"structure":…,"tables":{…},"tombstones":[…]}`: the end of a snapshot reply, whose keys come after
/// the device's own ones in sorted order. Compact JSON written by the JSON library, piece by piece.
std::string ecrire_fin_snapshot(const DonneesCapturees& donnees);

/// The same bytes, in a memory file from TAILLE_MIN_CORPS_FICHIER on (in memory when the system
/// refuses the file).
CorpsPartage construire_fin_snapshot(const DonneesCapturees& donnees);

class CacheSnapshot {
public:
    /// What `demander` hands a caller: the bytes, or a build to wait for, or the duty to build.
    struct Demande {
        std::optional<CorpsPartage> pret;           ///< ready: this generation was built already
        std::shared_future<CorpsPartage> en_cours;  ///< another caller builds this generation
        std::shared_ptr<std::promise<CorpsPartage>> a_construire;  ///< this caller builds it
    };

    /// Under the state lock, so that the generation asked is the state's current one.
    Demande demander(std::uint64_t generation);

    /// Off the lock, by the caller `demander` chose: builds the bytes, hands them to everyone waiting
    /// and keeps them for later callers of the same generation.
    CorpsPartage construire(const std::shared_ptr<std::promise<CorpsPartage>>& promesse,
                            const DonneesCapturees& donnees);

private:
    std::mutex verrou_;
    std::uint64_t generation_publiee_ = 0;
    std::optional<CorpsPartage> publies_;  ///< none until a first build
    std::uint64_t generation_en_cours_ = 0;
    std::shared_future<CorpsPartage> en_cours_;
};

}  // namespace zorvel
