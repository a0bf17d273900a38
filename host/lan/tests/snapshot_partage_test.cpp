// The end of a snapshot reply, sent piece by piece from its generation's rows: the same bytes as the
// compact JSON of the data however the writes split them, built once per generation; and what
// superseded generations hold of the rows that changes let go.

#include "lan/snapshot_partage.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "lan/lecture_snapshot.hpp"

using namespace zorvel;
using nlohmann::json;

namespace {

DonneesCapturees donnees(std::size_t lignes, std::uint64_t generation = 1) {
    json rangees = json::array();
    for (std::size_t i = 0; i < lignes; ++i)
        rangees.push_back({{"id", "m" + std::to_string(i)}, {"nom", std::string(200, 'a' + i % 26)}});
    TableHote table(std::move(rangees));
    // Removed rows leave holes in the rows a reader keeps, first and last included.
    if (lignes > 2) {
        table.supprimer("m0");
        table.supprimer("m" + std::to_string(lignes - 1));
    }
    return {generation,
            {{"nom", "Club « Ndiaye »"}},
            {{"membres", table.vue()},
             {"reglages", TableHote(json{{"a", 1}}).vue()},
             {"vide", TableHote().vue()}},
            {json{{"id", "t1"}, {"table", "membres"}}, json{{"id", "t2"}, {"table", "membres"}}}};
}

/// The end as the JSON library writes the same data.
std::string attendu(const DonneesCapturees& d) {
    json tables = json::object();
    for (const auto& [nom, vue] : d.tables) tables[nom] = TableHote(vue).en_json();
    const auto tout =
        json{{"structure", d.structure}, {"tables", tables}, {"tombstones", d.tombstones}}.dump();
    return tout.substr(1);
}

/// The end sent in writes of `pas` bytes at most, as a socket takes them.
std::string envoyer(const FinSnapshot& fin, std::size_t pas, std::size_t morceaux_max) {
    std::string envoye;
    FinSnapshot::Position p;
    std::array<std::string_view, 64> morceaux{};
    for (;;) {
        const auto n = fin.morceaux(p, std::span(morceaux).first(morceaux_max), pas);
        if (n == 0) break;
        std::size_t pris = 0;
        for (std::size_t i = 0; i < n && pris < pas; ++i) {
            const auto m = morceaux[i].substr(0, pas - pris);
            envoye += m;
            pris += m.size();
        }
        fin.avancer(p, pris);
    }
    return envoye;
}

}  // namespace

TEST(SnapshotPartage, LesOctetsDeLaDonneeQuelQueSoitLeDecoupage) {
    for (const std::size_t lignes : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{400}}) {
        const auto d = donnees(lignes);
        const FinSnapshot fin(d);
        const auto texte = attendu(d);
        EXPECT_EQ(fin.texte(), texte) << lignes;
        EXPECT_EQ(fin.taille(), texte.size()) << "the Content-Length is that of the bytes sent";
        for (const std::size_t pas : {std::size_t{1}, std::size_t{7}, std::size_t{250}, std::size_t{1} << 20})
            for (const std::size_t morceaux : {std::size_t{1}, std::size_t{3}, std::size_t{64}})
                EXPECT_EQ(envoyer(fin, pas, morceaux), texte)
                    << lignes << " rows, " << pas << " bytes a write";
    }
}

TEST(SnapshotPartage, UneConstructionParGeneration) {
    CacheSnapshot cache;
    auto premiere = cache.demander(7);
    ASSERT_TRUE(premiere.a_construire);
    const auto attente = cache.demander(7);
    ASSERT_TRUE(attente.en_cours.valid()) << "a second reader waits for the same build";
    const auto construit = cache.construire(premiere.a_construire, donnees(40, 7));
    EXPECT_EQ(attente.en_cours.get(), construit);
    const auto ensuite = cache.demander(7);
    EXPECT_EQ(ensuite.pret, construit);
    EXPECT_TRUE(cache.demander(8).a_construire) << "new data, new build";
}

// Rows let go are held by the generations between their birth and the change that let them go, and
// counted once however many of those generations replies hold; a generation alone holding some frees
// them if its replies go.
TEST(SnapshotPartage, LignesLacheesTenuesParLesGenerationsQuiLesOnt) {
    oublier_lignes_lachees_avant(derniere_generation() + 1);
    const auto ligne = [](char c) { return std::make_shared<const LigneHote>(json(std::string(1000, c))); };
    const auto a = ligne('a');                       // in g1 and g2
    const std::uint64_t g1 = nouvelle_generation();  //
    const auto b = ligne('b');                       // in g2 only
    const std::uint64_t g2 = nouvelle_generation();
    noter_lignes_lachees(std::array{a, b});  // a write at g2 replaced both
    const std::uint64_t g3 = nouvelle_generation();
    const auto une = [&](std::initializer_list<std::uint64_t> g) {
        return octets_lignes_epinglees(std::vector<std::uint64_t>(g));
    };
    EXPECT_EQ(une({g3}).total, 0u) << "the current data holds none of them";
    const auto g1_seule = une({g1, g3});
    EXPECT_GT(g1_seule.total, 1000u);
    EXPECT_LT(g1_seule.total, 2000u) << "g1 holds a only";
    EXPECT_EQ(g1_seule.propres[0], g1_seule.total);
    const auto toutes = une({g1, g2, g3});
    EXPECT_GT(toutes.total, 2000u);
    EXPECT_EQ(toutes.propres[0], 0u) << "a is held by g2 too";
    EXPECT_EQ(toutes.propres[1], toutes.total - g1_seule.total) << "b by g2 alone";
    oublier_lignes_lachees_avant(g2);
    EXPECT_EQ(une({g2, g3}).total, toutes.total) << "let go at g2: kept while g2 is held";
    oublier_lignes_lachees_avant(g3);
    EXPECT_EQ(lignes_lachees_notees(), 0u);
}

// A push that sends a table again costs only the rows that changed: the others are the very rows the
// host held, and the rows let go are those the new table lacks.
TEST(SnapshotPartage, UnePousseeReprendLesLignesInchangees) {
    json rangees = json::array();
    for (int i = 0; i < 50; ++i) rangees.push_back({{"id", "m" + std::to_string(i)}, {"v", i}});
    TableHote detenue(rangees);
    rangees[3]["v"] = "changée";
    std::swap(rangees[10], rangees[11]);  // another order: found by id
    rangees.erase(rangees.begin() + 20);
    const auto lu = lire_snapshot(json{{"tables", {{"m", rangees}}}}.dump(), {{"m", detenue.vue()}});
    ASSERT_TRUE(lu.has_value());
    const TableHote& poussee = lu->tables->at("m");
    const VueTable lecteur = detenue.vue();  // a reply holds the table's list
    std::size_t memes = 0;
    for (const auto& l : poussee.lignes()) memes += detenue.contient(l) ? 1 : 0;
    EXPECT_EQ(memes, 48u) << "every row but the changed one is shared";
    EXPECT_EQ(poussee.en_json(), rangees) << "and the table is the one pushed";
    oublier_lignes_lachees_avant(derniere_generation() + 1);
    const auto g = nouvelle_generation();
    const VueTable vue_poussee = poussee.vue();
    noter_table_remplacee(detenue, &vue_poussee, g);
    nouvelle_generation();
    const auto tenus = octets_lignes_epinglees(std::vector<std::uint64_t>{g}).total;
    EXPECT_GT(tenus, 0u);
    EXPECT_LT(tenus, detenue.lignes().capacity() * sizeof(LigneTable) + 2 * (sizeof(LigneHote) + 200))
        << "the list, and two rows: the changed one and the removed one";
    oublier_lignes_lachees_avant(derniere_generation() + 1);
}

namespace {

/// Waits until no copy is being written.
bool copie_finie() {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (copie_fin_snapshot_tenue().second) {
        if (std::chrono::steady_clock::now() > fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// The bytes of a memory file.
std::string lire_copie(const CorpsFichier& copie) {
    std::string octets(copie.taille(), '\0');
    EXPECT_EQ(::pread(copie.fd(), octets.data(), octets.size(), 0), static_cast<ssize_t>(octets.size()));
    return octets;
}

}  // namespace

// The generation read the most is copied whole, once its replies have sent it twice from the rows;
// one generation holds a copy at a time: a newer one's takes its place, and a generation superseded
// before it is copied is not. A reply goes on from the rows wherever the copy left it.
TEST(SnapshotPartage, UneCopieALaFoisCelleDeLaGenerationLaPlusLue) {
    const auto fin_de = [](std::uint64_t g) { return std::make_shared<const FinSnapshot>(donnees(2000, g)); };
    auto premiere = fin_de(nouvelle_generation());
    ASSERT_GE(premiere->taille(), TAILLE_MIN_CORPS_FICHIER);
    EXPECT_FALSE(premiere->compter_envoi(premiere->taille()));
    EXPECT_TRUE(premiere->compter_envoi(premiere->taille())) << "twice its size sent from the rows";
    EXPECT_FALSE(premiere->compter_envoi(1)) << "once";
    copier_fin_snapshot(premiere);
    ASSERT_TRUE(copie_finie());
    ASSERT_TRUE(premiere->copie());
    EXPECT_EQ(lire_copie(*premiere->copie()), premiere->texte());
    EXPECT_EQ(copie_fin_snapshot_tenue().first, premiere->generation());

    // Superseded before its copy: not copied; the newest one's copy replaces the first.
    auto depassee = fin_de(nouvelle_generation());
    auto seconde = fin_de(nouvelle_generation());
    copier_fin_snapshot(depassee);
    ASSERT_TRUE(copie_finie());
    EXPECT_FALSE(depassee->copie());
    copier_fin_snapshot(seconde);
    ASSERT_TRUE(copie_finie());
    EXPECT_TRUE(seconde->copie());
    EXPECT_FALSE(premiere->copie()) << "one generation holds a copy at a time";

    // The position a reply that sent from the copy goes on from, at every kind of place.
    const auto texte = seconde->texte();
    for (const std::size_t octets : {std::size_t{0}, std::size_t{1}, std::size_t{15}, texte.size() / 3,
                                     texte.size() / 2 + 7, texte.size() - 1, texte.size()}) {
        std::string suite;
        auto p = seconde->position_a(octets);
        std::array<std::string_view, 64> morceaux{};
        for (std::size_t n; (n = seconde->morceaux(p, morceaux, 1u << 20)) > 0;) {
            std::size_t pris = 0;
            for (std::size_t i = 0; i < n; ++i) pris += morceaux[i].size(), suite += morceaux[i];
            seconde->avancer(p, pris);
        }
        EXPECT_EQ(suite, texte.substr(octets)) << octets;
    }
}
