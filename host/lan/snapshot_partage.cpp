#include "lan/snapshot_partage.hpp"

#include "json/champs.hpp"
#include "lan/etat.hpp"

namespace zorvel {

std::string ecrire_fin_snapshot(const DonneesCapturees& donnees) {
    std::string fin;
    std::size_t taille = 0;  // one allocation: the rows' bytes are already written
    for (const auto& [nom, table] : donnees.tables)
        for (const auto& ligne : table.lignes) taille += ligne ? ligne->octets.size() + 1 : 0;
    fin.reserve(taille + 4096);
    fin += R"("structure":)";
    fin += ecrire_json(donnees.structure);
    fin += R"(,"tables":{)";
    bool premiere = true;
    for (const auto& [nom, table] : donnees.tables) {
        if (!premiere) fin += ',';
        premiere = false;
        fin += ecrire_json(nlohmann::json(nom));
        fin += ':';
        ecrire_vue_table(table, fin);
    }
    fin += R"(},"tombstones":[)";
    for (std::size_t i = 0; i < donnees.tombstones.size(); ++i) {
        if (i > 0) fin += ',';
        fin += ecrire_json(donnees.tombstones[i]);
    }
    fin += "]}";
    return fin;
}

CacheSnapshot::Demande CacheSnapshot::demander(std::uint64_t generation) {
    std::lock_guard garde(verrou_);
    if (publies_ && generation_publiee_ == generation) return Demande{publies_, {}, {}};
    if (en_cours_.valid() && generation_en_cours_ == generation) return Demande{nullptr, en_cours_, {}};
    auto promesse = std::make_shared<std::promise<OctetsPartages>>();
    generation_en_cours_ = generation;
    en_cours_ = promesse->get_future().share();
    return Demande{nullptr, {}, std::move(promesse)};
}

OctetsPartages CacheSnapshot::construire(const std::shared_ptr<std::promise<OctetsPartages>>& promesse,
                                         const DonneesCapturees& donnees) {
    OctetsPartages octets;
    try {
        octets = std::make_shared<const std::string>(ecrire_fin_snapshot(donnees));
    } catch (...) {
        // Those waiting for this build get the failure too; the next caller starts a new build.
        std::lock_guard garde(verrou_);
        if (generation_en_cours_ == donnees.generation) en_cours_ = {};
        promesse->set_exception(std::current_exception());
        throw;
    }
    {
        std::lock_guard garde(verrou_);
        // Generations only grow: an older build finishing late never replaces a newer one.
        if (!publies_ || donnees.generation >= generation_publiee_) {
            publies_ = octets;
            generation_publiee_ = donnees.generation;
        }
        if (generation_en_cours_ == donnees.generation) en_cours_ = {};
    }
    promesse->set_value(octets);
    return octets;
}

}  // namespace zorvel
