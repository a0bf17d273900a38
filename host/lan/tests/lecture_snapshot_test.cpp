// The owner's snapshot read row by row gives exactly what reading it as one tree gives, whatever the
// shape of its text; and its faults are the bounded reader's.

#include "lan/lecture_snapshot.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace zorvel;
using nlohmann::json;

namespace {

/// Each table as the host would serve it, and the rest of the snapshot.
json apercu(const SnapshotLu& lu) {
    json tables = nullptr;
    if (lu.tables) {
        tables = json::object();
        for (const auto& [nom, table] : *lu.tables) {
            std::string octets;
            ecrire_vue_table(table.vue(), octets);
            tables[nom] = {table.en_json(), octets, table.taille()};
        }
    }
    return {{"reste", lu.valeur}, {"tables", tables}};
}

}  // namespace

TEST(LectureSnapshot, LigneParLigneCommeDUnSeulArbre) {
    const char* cas[] = {
        R"({"app_nom":"Club","tables":{"a":[{"id":"1","x":[1,{"y":2}]},{"id":"2"}],"b":[]},"structure":{"tables":{"c":[1]}}})",
        R"({"tables":{"a":[1,"t",null,[1,[2]],{"id":5},{"id":"z","tables":{"a":[9]}}]}})",
        R"({"tables":{"r":{"id":"x","k":[1,{"l":[2]}]},"s":7,"t":[{"id":"1"}]}})",
        R"({"tables":{"a":[{"id":"1"}]},"tables":{"b":[{"id":"2"}]}})",
        R"({"tables":{"a":[{"id":"1"}],"a":[{"id":"2"}]}})",
        R"({"tables":{"a":[{"id":"1"}],"b":{"c":[{"id":"3"}]},"d":[{"id":"4"}]}})",
        R"([{"tables":{"a":[{"id":"1"}]}}])",
        R"({"tables":[{"id":"1"}],"comptes":[{"id":"c"}]})",
        R"({"x":{"tables":{"a":[{"id":"1"}]}},"tables":{}})",
        R"({"tables":{"é \"n\"":[{"id":"é","v":1.5e300}]}})",
        R"({})",
        R"(42)",
    };
    for (const char* texte : cas) {
        const auto lu = lire_snapshot(texte);
        ASSERT_TRUE(lu.has_value()) << texte;
        EXPECT_EQ(apercu(*lu)["tables"], apercu(snapshot_de_json(json::parse(texte)))["tables"]) << texte;
        // The rest is the tree's, the tables' values taken out.
        json reste = json::parse(texte);
        if (reste.is_object() && reste.contains("tables") && reste["tables"].is_object())
            for (auto& [nom, v] : reste["tables"].items()) v = nullptr;
        EXPECT_EQ(lu->valeur, reste) << texte;
    }
}

TEST(LectureSnapshot, FautesDuLecteurBorne) {
    const auto coupe = lire_snapshot(R"({"tables":{"a":[{"id":"1"})");
    ASSERT_FALSE(coupe.has_value());
    EXPECT_EQ(coupe.error().nature, ErreurJson::Nature::syntaxe);
    const std::string profond = R"({"tables":{"a":[)" + std::string(70, '[') + std::string(70, ']') + "]}}";
    const auto trop = lire_snapshot(profond);
    ASSERT_FALSE(trop.has_value());
    EXPECT_EQ(trop.error().nature, ErreurJson::Nature::trop_profond);
}

// A push read against the rows the host holds: every unchanged row, at its place or moved, is the
// very row held; a changed or new row is new; the tables read are those of the text.
TEST(LectureSnapshot, LesLignesInchangeesSontCellesDeLHote) {
    json rangees = json::array();
    for (int i = 0; i < 30; ++i) rangees.push_back({{"id", "m" + std::to_string(i)}, {"v", i}});
    const TableHote detenue(rangees);
    rangees[4]["v"] = "changée";
    std::swap(rangees[7], rangees[8]);
    rangees.push_back({{"id", "neuve"}});
    const json texte = {{"tables", {{"membres", rangees}, {"autres", json::array({json{{"id", "a"}}})}}}};
    const auto lu = lire_snapshot(texte.dump(), {{"membres", detenue.vue()}});
    ASSERT_TRUE(lu.has_value());
    const auto& lues = lu->tables->at("membres");
    EXPECT_EQ(lues.en_json(), rangees);
    std::size_t reprises = 0;
    for (const auto& l : lues.lignes()) reprises += detenue.contient(l) ? 1 : 0;
    EXPECT_EQ(reprises, 29u) << "all but the changed and the new row";
    EXPECT_EQ(lu->tables->at("autres").taille(), 1u);
}
