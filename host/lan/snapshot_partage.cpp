#include "lan/snapshot_partage.hpp"

#include "json/champs.hpp"
#include "lan/etat.hpp"

namespace zorvel {

namespace {

std::size_t taille_lignes(const DonneesCapturees& donnees) {
    std::size_t taille = 0;
    for (const auto& [nom, table] : donnees.tables)
        for (const auto& ligne : table.lignes) taille += ligne ? ligne->octets.size() + 1 : 0;
    return taille;
}

/// Writes the end of the reply through `ecrire(std::string_view)`.
template <class Ecrire>
void ecrire_fin(const DonneesCapturees& donnees, Ecrire&& ecrire) {
    ecrire(R"("structure":)");
    ecrire(ecrire_json(donnees.structure));
    ecrire(R"(,"tables":{)");
    bool premiere = true;
    for (const auto& [nom, table] : donnees.tables) {
        if (!premiere) ecrire(",");
        premiere = false;
        ecrire(ecrire_json(nlohmann::json(nom)));
        ecrire(":");
        ecrire_vue_table(table, ecrire);
    }
    ecrire(R"(},"tombstones":[)");
    for (std::size_t i = 0; i < donnees.tombstones.size(); ++i) {
        if (i > 0) ecrire(",");
        ecrire(ecrire_json(donnees.tombstones[i]));
    }
    ecrire("]}");
}

}  // namespace

std::string ecrire_fin_snapshot(const DonneesCapturees& donnees) {
    std::string fin;
    fin.reserve(taille_lignes(donnees) + 4096);  // one allocation: the rows' bytes are already written
    ecrire_fin(donnees, [&](std::string_view morceau) { fin += morceau; });
    return fin;
}

CorpsPartage construire_fin_snapshot(const DonneesCapturees& donnees) {
    if (taille_lignes(donnees) >= TAILLE_MIN_CORPS_FICHIER) {
        EcritureCorpsFichier fichier;
        ecrire_fin(donnees, [&](std::string_view morceau) { fichier.ajouter(morceau); });
        if (auto scelle = fichier.sceller()) return CorpsPartage{nullptr, std::move(scelle)};
    }
    return CorpsPartage{std::make_shared<const std::string>(ecrire_fin_snapshot(donnees)), nullptr};
}

CacheSnapshot::Demande CacheSnapshot::demander(std::uint64_t generation) {
    std::lock_guard garde(verrou_);
    if (publies_ && generation_publiee_ == generation) return Demande{publies_, {}, {}};
    if (en_cours_.valid() && generation_en_cours_ == generation) return Demande{std::nullopt, en_cours_, {}};
    auto promesse = std::make_shared<std::promise<CorpsPartage>>();
    generation_en_cours_ = generation;
    en_cours_ = promesse->get_future().share();
    return Demande{std::nullopt, {}, std::move(promesse)};
}

CorpsPartage CacheSnapshot::construire(const std::shared_ptr<std::promise<CorpsPartage>>& promesse,
                                       const DonneesCapturees& donnees) {
    CorpsPartage octets;
    try {
        octets = construire_fin_snapshot(donnees);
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
