#include "lan/appareils.hpp"

#include <algorithm>
#include <utility>

#include "json/champs.hpp"

namespace zorvel {

using nlohmann::json;

bool est_identifiant_appareil(std::string_view texte) {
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

void SequencesAppareils::noter(const std::string& compte_id, const std::string& appareil, std::uint64_t seq,
                               std::uint64_t usage) {
    auto& appareils = par_compte[compte_id];
    for (auto& a : appareils)
        if (a.appareil == appareil) {
            a.seq = std::max(a.seq, seq);
            a.usage = std::max(a.usage, usage);
            return;
        }
    appareils.push_back(SequenceAppareil{appareil, seq, usage});
    if (appareils.size() > APPAREILS_PAR_COMPTE_MAX)
        appareils.erase(std::min_element(appareils.begin(), appareils.end(),
                                         [](const auto& a, const auto& b) { return a.usage < b.usage; }));
}

json SequencesAppareils::en_json() const {
    json valeur = json::object();
    for (const auto& [compte_id, appareils] : par_compte) {
        if (appareils.empty()) continue;
        json& compte = valeur[compte_id];
        for (const auto& a : appareils) compte[a.appareil] = {{"seq", a.seq}, {"usage", a.usage}};
    }
    return valeur;
}

void SequencesAppareils::fusionner(const SequencesAppareils& autre) {
    for (const auto& [compte_id, appareils] : autre.par_compte)
        for (const auto& a : appareils) noter(compte_id, a.appareil, a.seq, a.usage);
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
            const auto seq = lire_entier(v, "seq");
            if (!est_identifiant_appareil(appareil) || !seq) continue;
            toutes.push_back({compte_id, {appareil, *seq, lire_entier(v, "usage").value_or(0)}});
        }
    }
    std::stable_sort(toutes.begin(), toutes.end(),
                     [](const Lue& a, const Lue& b) { return a.appareil.usage > b.appareil.usage; });
    for (auto& [compte_id, appareil] : toutes) {
        const auto compte = lues.par_compte.find(compte_id);
        if (compte == lues.par_compte.end() && lues.par_compte.size() >= COMPTES_APPAREILS_MAX) continue;
        auto& appareils = lues.par_compte[compte_id];
        if (appareils.size() < APPAREILS_PAR_COMPTE_MAX) appareils.push_back(std::move(appareil));
    }
    return lues;
}

}  // namespace zorvel
