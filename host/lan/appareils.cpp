/*
 * Tracks, per account and device, the highest applied sequence number, a usage mark and the
 * op_uuids under the last few numbers. examiner classifies an incoming number against that record,
 * noter records an applied change, and fusionner merges two records under the same limits. en_json
 * and depuis_json carry the record to and from the state file, and noter_appareil_json replays one
 * change straight onto that JSON. Past APPAREILS_PAR_COMPTE_MAX devices, the one with the lowest
 * usage is dropped.
 */
#include "lan/appareils.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "json/champs.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

using Recents = std::vector<std::pair<std::uint64_t, std::string>>;

/// Adds `op_uuid` under `seq` (replacing what the number held) and keeps the last numbers only.
void retenir_recent(Recents& recents, std::uint64_t seq, const std::string& op_uuid) {
    // Dropping any entry with the same number first keeps numbers unique; upper_bound then inserts
    // after every smaller number, so the list stays ascending. Example: [(3,a),(5,b)] with 4,c
    // gives [(3,a),(4,c),(5,b)].
    std::erase_if(recents, [&](const auto& r) { return r.first == seq; });
    recents.insert(std::upper_bound(recents.begin(), recents.end(), seq,
                                    [](std::uint64_t n, const auto& r) { return n < r.first; }),
                   {seq, op_uuid});
    // Trimming from the front drops the smallest numbers: a ninth entry erases the first one.
    if (recents.size() > NUMEROS_RETENUS_PAR_APPAREIL)
        recents.erase(recents.begin(), recents.begin() + static_cast<std::ptrdiff_t>(
                                                             recents.size() - NUMEROS_RETENUS_PAR_APPAREIL));
}

/// The stored list read back: pairs of a number up to `seq` and a non-empty op_uuid, the last kept.
Recents lire_recents(const json& valeur, std::uint64_t seq) {
    Recents recents;
    if (!valeur.is_array()) return recents;
    for (const auto& r : valeur) {
        if (!r.is_array() || r.size() != 2 || !r[1].is_string()) continue;
        const auto n = lire_entier(r[0]);
        const auto& op = r[1].get_ref<const std::string&>();
        // Entries numbered 0 or above the device's own seq are dropped; a number listed twice
        // keeps its last op_uuid, since retenir_recent replaces it.
        if (n && *n > 0 && *n <= seq && !op.empty()) retenir_recent(recents, *n, op);
    }
    return recents;
}

json recents_json(const Recents& recents) {
    json liste = json::array();
    for (const auto& [n, op] : recents) liste.push_back(json::array({n, op}));
    return liste;
}

/// A device's number read back: a whole number a browser can hold, else damage.
std::optional<std::uint64_t> lire_seq(const json& v) {
    const auto seq = lire_entier(v, "seq");
    // A missing or unreadable seq, or one above 2^53 − 1, gives nothing, and the caller treats the
    // device as damaged.
    return seq && *seq <= SEQ_APPAREIL_MAX ? seq : std::nullopt;
}

}  // namespace

bool est_identifiant_appareil(std::string_view texte) {
    // Only lower-case digits pass: an upper-case hexadecimal identifier is refused.
    return texte.size() == 32 && std::all_of(texte.begin(), texte.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string lire_identifiant_appareil(const json& corps) {
    auto appareil = lire_texte(corps, "appareil");
    return est_identifiant_appareil(appareil) ? appareil : std::string{};
}

std::uint64_t SequencesAppareils::sequence(std::string_view compte_id, std::string_view appareil) const {
    const auto compte = par_compte.find(compte_id);
    if (compte == par_compte.end()) return 0;
    for (const auto& a : compte->second)
        if (a.appareil == appareil) return a.seq;
    return 0;
}

NumeroAppareil SequencesAppareils::examiner(std::string_view compte_id, std::string_view appareil,
                                            std::uint64_t seq, std::string_view op_uuid) const {
    const auto compte = par_compte.find(compte_id);
    if (compte == par_compte.end()) return NumeroAppareil::nouveau;
    for (const auto& a : compte->second) {
        if (a.appareil != appareil) continue;
        // Order matters: a number above the highest is new without looking at the op_uuids;
        // otherwise only the same op_uuid under the same number is a resend, and an op_uuid known
        // under another number still gives deja_pris.
        if (seq > a.seq) return NumeroAppareil::nouveau;
        for (const auto& [n, op] : a.recents)
            if (n == seq && op == op_uuid) return NumeroAppareil::meme_changement;
        return NumeroAppareil::deja_pris;
    }
    return NumeroAppareil::nouveau;
}

void SequencesAppareils::noter(const std::string& compte_id, const std::string& appareil, std::uint64_t seq,
                               const std::string& op_uuid, std::uint64_t usage) {
    auto& appareils = par_compte[compte_id];
    for (auto& a : appareils)
        if (a.appareil == appareil) {
            // Working on a copy and moving it in means an allocation failure in retenir_recent
            // leaves the device untouched; seq and usage only ever rise.
            Recents recents = a.recents;
            retenir_recent(recents, seq, op_uuid);
            a.recents = std::move(recents);
            a.seq = std::max(a.seq, seq);
            a.usage = std::max(a.usage, usage);
            return;
        }
    // The new device counts in the eviction below, so it is the one erased when its usage is lower
    // than all others; ties remove the earliest in the list.
    appareils.push_back(SequenceAppareil{appareil, seq, usage, {{seq, op_uuid}}});
    if (appareils.size() > APPAREILS_PAR_COMPTE_MAX)
        appareils.erase(std::min_element(appareils.begin(), appareils.end(),
                                         [](const auto& a, const auto& b) { return a.usage < b.usage; }));
}

json SequencesAppareils::en_json() const {
    json valeur = json::object();
    for (const auto& [compte_id, appareils] : par_compte) {
        // Accounts left empty by par_compte[...] are not written, so they never reach the file,
        // nor weigh in operator==.
        if (appareils.empty()) continue;
        json& compte = valeur[compte_id];
        for (const auto& a : appareils)
            compte[a.appareil] = {{"recents", recents_json(a.recents)}, {"seq", a.seq}, {"usage", a.usage}};
    }
    return valeur;
}

void SequencesAppareils::fusionner(const SequencesAppareils& autre) {
    for (const auto& [compte_id, appareils] : autre.par_compte)
        for (const auto& a : appareils) {
            auto& liste = par_compte[compte_id];
            const auto it = std::find_if(liste.begin(), liste.end(),
                                         [&](const auto& x) { return x.appareil == a.appareil; });
            if (it == liste.end()) {
                liste.push_back(a);
                if (liste.size() > APPAREILS_PAR_COMPTE_MAX)
                    liste.erase(
                        std::min_element(liste.begin(), liste.end(),
                                         [](const auto& x, const auto& y) { return x.usage < y.usage; }));
                continue;
            }
            Recents recents = it->recents;
            // For a number both sides hold, this side's op_uuid wins; only missing numbers are
            // added, then trimmed to the last NUMEROS_RETENUS_PAR_APPAREIL.
            for (const auto& [n, op] : a.recents)
                if (std::none_of(recents.begin(), recents.end(), [&](const auto& r) { return r.first == n; }))
                    retenir_recent(recents, n, op);
            it->recents = std::move(recents);
            it->seq = std::max(it->seq, a.seq);
            it->usage = std::max(it->usage, a.usage);
        }
}

SequencesAppareils SequencesAppareils::depuis_json(const json& valeur) {
    SequencesAppareils lues;
    if (!valeur.is_object()) return lues;
    // Most recently used first, so that the limits keep those.
    struct Lue {
        std::string compte_id;
        SequenceAppareil appareil;
    };
    std::vector<Lue> toutes;
    for (const auto& [compte_id, appareils] : valeur.items()) {
        if (!appareils.is_object()) continue;
        for (const auto& [appareil, v] : appareils.items()) {
            // A number no browser can hold is damage: that device starts again from 0, and its
            // changes are decided by their op_uuid and the identity of their rows.
            const auto seq = lire_seq(v);
            // A device skipped here is absent from the result, so sequence reports 0 for it.
            if (!est_identifiant_appareil(appareil) || !seq) continue;
            toutes.push_back({compte_id,
                              {appareil, *seq, lire_entier(v, "usage").value_or(0),
                               lire_recents(v.is_object() ? v.value("recents", json()) : json(), *seq)}});
        }
    }
    std::stable_sort(toutes.begin(), toutes.end(),
                     [](const Lue& a, const Lue& b) { return a.appareil.usage > b.appareil.usage; });
    for (auto& [compte_id, appareil] : toutes) {
        const auto compte = lues.par_compte.find(compte_id);
        // Because devices arrive by usage, an account is admitted in the order of its most used
        // device, and once COMPTES_APPAREILS_MAX accounts are in, later ones are left out.
        if (compte == lues.par_compte.end() && lues.par_compte.size() >= COMPTES_APPAREILS_MAX) continue;
        auto& appareils = lues.par_compte[compte_id];
        // Devices past APPAREILS_PAR_COMPTE_MAX for an account are left out, which, by the sort,
        // are its least used.
        if (appareils.size() < APPAREILS_PAR_COMPTE_MAX) appareils.push_back(std::move(appareil));
    }
    return lues;
}

void noter_appareil_json(json& appareils, const std::string& compte_id, const std::string& appareil,
                         std::uint64_t seq, const std::string& op_uuid, std::uint64_t usage) {
    // Values of the wrong type at either level are replaced by empty objects rather than refused.
    if (!appareils.is_object()) appareils = json::object();
    json& compte = appareils[compte_id];
    if (!compte.is_object()) compte = json::object();
    json& a = compte[appareil];
    // A missing or damaged entry starts from 0, and its remembered numbers are bounded by that
    // prior seq before the new one is added.
    const std::uint64_t avant = lire_seq(a).value_or(0);
    Recents recents = lire_recents(a.is_object() ? a.value("recents", json()) : json(), avant);
    // An empty op_uuid is not remembered, though the number still rises to seq.
    if (!op_uuid.empty()) retenir_recent(recents, seq, op_uuid);
    // The entry is rewritten whole: seq keeps the larger value, and usage takes the value given.
    a = {{"recents", recents_json(recents)}, {"seq", std::max(avant, seq)}, {"usage", usage}};
}

}  // namespace zorvel
