// The bounded reader against hostile nesting: what overflowed the stack before must be refused
// cheaply, and everything up to the limit must still read as the library reads it.

#include "json/lecture_bornee.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace zorvel;
using nlohmann::json;

namespace {

/// `[[…1…]]` with `niveaux` levels of arrays.
std::string tableaux(std::size_t niveaux) {
    return std::string(niveaux, '[') + "1" + std::string(niveaux, ']');
}

/// `{"a":{"a":…1…}}` with `niveaux` levels of objects.
std::string objets(std::size_t niveaux) {
    std::string t;
    for (std::size_t i = 0; i < niveaux; ++i) t += R"({"a":)";
    return t + "1" + std::string(niveaux, '}');
}

}  // namespace

TEST(ImbricationBornee, LimiteExacte) {
    for (const auto& [texte, nom] : {std::pair{tableaux(64), "tableaux"}, std::pair{objets(64), "objets"}}) {
        const auto lu = lire_json_borne(texte);
        ASSERT_TRUE(lu.has_value()) << nom;
        EXPECT_EQ(lu->dump(), texte) << nom;  // 64 levels copy and dump safely
        const auto refuse = lire_json_borne("[" + texte + "]");
        ASSERT_FALSE(refuse.has_value()) << nom;
        EXPECT_EQ(refuse.error().nature, ErreurJson::Nature::trop_profond) << nom;
        EXPECT_EQ(refuse.error().description, "plus de 64 niveaux d'imbrication");
    }
}

TEST(ImbricationBornee, CorpsQuiFaisaientTomberLeProcessus) {
    // 4 MB of brackets, and an identifier nested 500,000 deep: refused without building anything.
    const std::string crochets = std::string(2'000'000, '[') + std::string(2'000'000, ']');
    EXPECT_EQ(lire_json_borne(crochets).error().nature, ErreurJson::Nature::trop_profond);
    EXPECT_EQ(lire_json_borne(R"({"identifiant":)" + objets(500'000) + "}").error().nature,
              ErreurJson::Nature::trop_profond);
    // Unclosed brackets are just as deep.
    EXPECT_EQ(lire_json_borne(std::string(100'000, '{')).error().nature, ErreurJson::Nature::trop_profond);
}

TEST(ImbricationBornee, CrochetsDansLesChainesNeComptentPas) {
    const std::string chaine = "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\\\\\"";
    const auto lu = lire_json_borne("{\"k\":[" + chaine + "]}");
    ASSERT_TRUE(lu.has_value());
    EXPECT_EQ(lu->at("k").at(0).get<std::string>().size(), 2002u);
    // An escaped backslash ends the escape: the quote after it closes the string, and the brackets
    // that follow count again.
    EXPECT_FALSE(imbrication_au_plus(R"(["\\")" + std::string(70, '['), 64));
    EXPECT_TRUE(imbrication_au_plus(R"(["\\\")" + std::string(70, '['), 64));
}

TEST(ImbricationBornee, ErreursDeSyntaxeDecrites) {
    struct Cas {
        const char* texte;
        const char* extrait;
    };
    for (const auto& [texte, extrait] :
         {Cas{"", "unexpected end of input"}, Cas{"{\"a\":", "unexpected end"}, Cas{"[1] x", "syntax error"},
          Cas{"pas du json", "invalid literal"}, Cas{"{\"expire_le_ms\":3333e333}", "number overflow"},
          Cas{"[-1e999]", "number overflow"}}) {
        const auto lu = lire_json_borne(texte);
        ASSERT_FALSE(lu.has_value()) << texte;
        EXPECT_EQ(lu.error().nature, ErreurJson::Nature::syntaxe) << texte;
        EXPECT_NE(lu.error().description.find(extrait), std::string::npos)
            << texte << " : " << lu.error().description;
        EXPECT_FALSE(lu.error().description.starts_with("[json.exception")) << texte;
    }
}

TEST(ImbricationBornee, ProfondeurDUneValeurLue) {
    EXPECT_EQ(profondeur_json(json(1)), 0u);
    EXPECT_EQ(profondeur_json(json::array()), 1u);
    EXPECT_EQ(profondeur_json(json::parse(R"({"a":[1,{"b":[]}],"c":{}})")), 4u);
    EXPECT_EQ(profondeur_json(lire_json_borne(tableaux(64)).value()), 64u);
}

TEST(ImbricationBornee, ScalairesEtLimiteChoisie) {
    EXPECT_EQ(lire_json_borne("12").value(), json(12));
    EXPECT_EQ(lire_json_borne(R"("é")").value(), json("é"));
    EXPECT_TRUE(lire_json_borne(tableaux(3), 3).has_value());
    EXPECT_FALSE(lire_json_borne(tableaux(4), 3).has_value());
    EXPECT_FALSE(lire_json_borne("[]", 0).has_value());
}
