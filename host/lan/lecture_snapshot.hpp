#pragma once
// Reading the owner's snapshot text. The module tables are most of it (tens of megabytes for a large
// club): each row is turned into the host's form as soon as the reader has it, and its tree freed at
// once, so the snapshot never stands in memory as one tree of small allocations (four times its
// text), which is what the host's memory used to climb to and then keep, scattered, at every push.

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "json/lecture_bornee.hpp"
#include "lan/table_hote.hpp"

namespace zorvel {

struct SnapshotLu {
    /// Everything but the tables: the snapshot's other keys as they came (`tables` keeps its names,
    /// each value taken out, null). Any JSON value: an object is applied as far as it goes.
    nlohmann::json valeur;
    /// `tables` when it is an object: each table in the host's form (a list of rows, or the owner's
    /// other value kept as it came).
    std::optional<std::map<std::string, TableHote>> tables;
};

/// The snapshot from its text, nesting bounded as lire_json_borne bounds it; the reader's fault
/// otherwise (lire_json_borne's description). Each row read that `detenues` (table name → the rows
/// the host holds) already has, same id and bytes, is that row (RepriseLignes): a push of a large
/// club's table then never holds a second copy of its unchanged rows, not even while it is read.
std::expected<SnapshotLu, ErreurJson> lire_snapshot(std::string_view texte,
                                                    const std::map<std::string, VueTable>& detenues = {});

/// The same from a value already read (tests, the fuzzer): the tables are taken out of it.
SnapshotLu snapshot_de_json(nlohmann::json snapshot);

}  // namespace zorvel
