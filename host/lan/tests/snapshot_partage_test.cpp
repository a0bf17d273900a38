// The snapshot's shared bytes: the same whether they are held in memory (small) or written straight
// into their memory file (large), and built once per generation.

#include "lan/snapshot_partage.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

using namespace zorvel;
using nlohmann::json;

namespace {

DonneesCapturees donnees(std::size_t lignes, std::uint64_t generation = 1) {
    json rangees = json::array();
    for (std::size_t i = 0; i < lignes; ++i)
        rangees.push_back({{"id", "m" + std::to_string(i)}, {"nom", std::string(200, 'a' + i % 26)}});
    TableHote table(std::move(rangees));
    return {generation,
            {{"nom", "Club"}},
            {{"membres", table.vue()}, {"reglages", TableHote(json{{"a", 1}}).vue()}},
            {json{{"id", "t1"}, {"table", "membres"}}}};
}

std::string lire(const CorpsPartage& corps) {
    if (corps.octets) return *corps.octets;
    std::string tout(corps.fichier->taille(), '\0');
    EXPECT_EQ(::pread(corps.fichier->fd(), tout.data(), tout.size(), 0), static_cast<ssize_t>(tout.size()));
    return tout;
}

}  // namespace

TEST(SnapshotPartage, EnMemoireOuDansSonFichierLesMemesOctets) {
    for (const std::size_t lignes : {std::size_t{3}, std::size_t{4000}}) {
        const auto d = donnees(lignes);
        const auto corps = construire_fin_snapshot(d);
        const bool grand = lignes == 4000;
        EXPECT_EQ(corps.fichier != nullptr, grand) << lignes;
        EXPECT_EQ(corps.octets != nullptr, !grand) << "held once, in memory or in the file";
        const auto attendu = ecrire_fin_snapshot(d);
        EXPECT_EQ(lire(corps), attendu) << lignes;
        const auto reponse = json::parse("{" + attendu);
        EXPECT_EQ(reponse["tables"]["membres"].size(), lignes);
        EXPECT_EQ(reponse["tables"]["reglages"], (json{{"a", 1}}));
        EXPECT_EQ(reponse["tombstones"].size(), 1u);
    }
}

TEST(SnapshotPartage, UneConstructionParGeneration) {
    CacheSnapshot cache;
    auto premiere = cache.demander(7);
    ASSERT_TRUE(premiere.a_construire);
    const auto attente = cache.demander(7);
    ASSERT_TRUE(attente.en_cours.valid()) << "a second reader waits for the same build";
    const auto construit = cache.construire(premiere.a_construire, donnees(4000, 7));
    EXPECT_EQ(attente.en_cours.get().fichier, construit.fichier);
    const auto ensuite = cache.demander(7);
    ASSERT_TRUE(ensuite.pret);
    EXPECT_EQ(ensuite.pret->fichier, construit.fichier);
    EXPECT_TRUE(cache.demander(8).a_construire) << "new data, new build";
}
