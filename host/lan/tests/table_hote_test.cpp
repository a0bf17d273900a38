// A table of the host's copy: the first row of an id is the one written, repeated and missing ids
// behave as the owner's data holds them, and a reader's rows stay as they were taken.

#include "lan/table_hote.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace zorvel;
using nlohmann::json;

namespace {

std::string ecrite(const TableHote& t) {
    std::string s;
    ecrire_vue_table(t.vue(), s);
    return s;
}

}  // namespace

TEST(TableHote, IdsRepetesAbsentsEtNonTextes) {
    TableHote t(json::parse(R"([{"id":"a","n":1},{"id":7},{"n":"sans id"},{"id":"a","n":2},{"id":""}])"));
    EXPECT_EQ(t.taille(), 5u);
    EXPECT_EQ(t.trouver("a")->at("n"), 1) << "the first row of a repeated id";
    EXPECT_TRUE(t.trouver("").has_value()) << "an id that is the empty text is still a text";
    EXPECT_FALSE(t.trouver("7").has_value()) << "a number is no text id";

    t.ecrire("a", {{"id", "a"}, {"n", 3}});
    EXPECT_EQ(t.en_json()[0]["n"], 3);
    EXPECT_EQ(t.en_json()[3]["n"], 2) << "only the first is replaced";
    EXPECT_EQ(t.supprimer("a"), 2u) << "every row of the id goes";
    EXPECT_FALSE(t.trouver("a").has_value());
    t.ecrire("b", {{"id", "b"}});
    EXPECT_EQ(t.en_json().back()["id"], "b") << "a new row goes at the end";
    // A record written without an id over the row of id "": the row no longer answers to "".
    t.ecrire("", {{"n", "plus d'id"}});
    EXPECT_FALSE(t.trouver("").has_value());
    EXPECT_EQ(t.taille(), 4u);
}

TEST(TableHote, SuppressionsNombreusesPuisLectureDansLOrdre) {
    json lignes = json::array();
    for (int i = 0; i < 1000; ++i) lignes.push_back({{"id", "r" + std::to_string(i)}});
    TableHote t(lignes);
    for (int i = 0; i < 1000; i += 3) EXPECT_EQ(t.supprimer("r" + std::to_string(i)), 1u);
    for (int i = 1; i < 1000; i += 3)
        t.ecrire("r" + std::to_string(i), {{"id", "r" + std::to_string(i)}, {"v", i}});
    json attendu = json::array();
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0) continue;
        json l = {{"id", "r" + std::to_string(i)}};
        if (i % 3 == 1) l["v"] = i;
        attendu.push_back(l);
    }
    EXPECT_EQ(t.en_json(), attendu);
    EXPECT_EQ(ecrite(t), attendu.dump());
    EXPECT_EQ(t.trouver("r998")->dump(), R"({"id":"r998"})");
}

TEST(TableHote, UneVueGardeLesLignesPrisesAlorsQueLaTableChange) {
    TableHote t(json::parse(R"([{"id":"a","n":1},{"id":"b"}])"));
    const VueTable vue = t.vue();
    t.ecrire("a", {{"id", "a"}, {"n", 2}});
    t.supprimer("b");
    std::string avant;
    ecrire_vue_table(vue, avant);
    EXPECT_EQ(avant, R"([{"id":"a","n":1},{"id":"b"}])");
    EXPECT_EQ(ecrite(t), R"([{"id":"a","n":2}])");
}

TEST(TableHote, ValeurQuiNEstPasUneListe) {
    TableHote t(json{{"id", "x"}});
    EXPECT_FALSE(t.est_liste());
    t.ecrire("x", {{"id", "x"}});
    EXPECT_EQ(t.supprimer("x"), 0u);
    EXPECT_EQ(t.en_json(), (json{{"id", "x"}}));
    EXPECT_EQ(ecrite(t), R"({"id":"x"})");
}
