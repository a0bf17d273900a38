// The bounded reader against hostile nesting: what overflowed the stack before must be refused
// cheaply, and everything up to the limit must still read as the library reads it.

#include "json/lecture_bornee.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A long string (a snapshot sent as one argument) is read apart from the library's reader: it must
// read exactly as the library reads it, and what the library refuses must be refused with the
// library's own words, wherever the fault lies.
TEST(ChainesLongues, LuesCommeLaBibliothequeLesLit) {
    const std::string long_ = std::string(70'000, 'a');
    const std::vector<std::string> contenus = {
        "",
        R"(\"\\\/\b\f\n\r\t)",
        R"(\u0000\u00e9\u20AC\ud83d\ude00)",
        "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
        R"([{\"intérieur\":1}])",
        // Each of these is refused.
        R"(a"b)",
        R"(\ud83d)",
        R"(\ud83dx)",
        R"(\ud83d\u0041)",
        R"(\ude00)",
        R"(\u12G4)",
        R"(\u12)",
        R"(\x)",
        "\\",
        "\x01",
        "\x7f\x1f",
        "\xc0\x80",
        "\xc1\xbf",
        "\xed\xa0\x80",
        "\xe0\x80\xbf",
        "\xf0\x80\x80\x80",
        "\xf4\x90\x80\x80",
        "\xf5\x80\x80\x80",
        "\x80",
        "\xc3",
        "\xe2\x82",
        "\xc3\x28",
    };
    for (const auto& contenu : contenus) {
        // The string alone.
        const auto chaine = lire_chaine_json(contenu);
        try {
            const auto attendue = json::parse("\"" + contenu + "\"").get<std::string>();
            ASSERT_TRUE(chaine.has_value()) << contenu;
            EXPECT_EQ(*chaine, attendue) << contenu;
        } catch (const json::exception&) {
            EXPECT_FALSE(chaine.has_value()) << contenu;
        }
        // In a text, as a value, among others, and as a key.
        for (const auto& texte :
             {R"({"k":")" + long_ + contenu + R"("})", R"(["x",")" + contenu + long_ + R"(",2])",
              R"({")" + long_ + contenu + R"(":[")" + long_ + R"("]})"}) {
            const auto lu = lire_json_borne(texte);
            try {
                const json attendu = json::parse(texte);
                ASSERT_TRUE(lu.has_value()) << contenu << " : " << lu.error().description;
                EXPECT_EQ(*lu, attendu) << contenu;
            } catch (const json::exception& e) {
                ASSERT_FALSE(lu.has_value()) << contenu;
                EXPECT_NE(std::string(e.what()).find(lu.error().description), std::string::npos) << contenu;
            }
        }
    }
    // Faults around long strings are told where they are in the text as sent.
    for (const auto& texte : {R"({"k":")" + long_ + R"(",})", R"({"k":")" + long_ + R"("} x)",
                              R"([")" + long_ + R"(", 1e999])", R"([")" + long_ + R"(")"}) {
        const auto lu = lire_json_borne(texte);
        ASSERT_FALSE(lu.has_value());
        try {
            (void)json::parse(texte);
            ADD_FAILURE() << "accepté par la bibliothèque";
        } catch (const json::exception& e) {
            EXPECT_NE(std::string(e.what()).find(lu.error().description), std::string::npos);
        }
    }
}
