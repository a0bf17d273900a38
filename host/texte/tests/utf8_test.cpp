#include "texte/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TexteUtf8, RemplaceChaqueSequenceMalFormee) {
    const struct {
        std::string entree, attendu;
        bool valide;
    } cas[] = {
        {"Relevé ✓ 😀", "Relevé ✓ 😀", true},
        {"a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b",
         false},
        {"\xc3", "\xef\xbf\xbd", false},  // truncated at the end
        {"\xe2\x82"
         "x",
         "\xef\xbf\xbd"
         "x",
         false},                                          // one mark for the whole bad subpart
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", false},  // overlong "/"
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false},                  // a surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false},  // above U+10FFFF
        {"\xf0\x80\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false},  // overlong 4-byte
        {"\xe0\x9f\xbf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false},                  // overlong 3-byte
        {"\xf0\x9f\x98", "\xef\xbf\xbd", false},  // 4-byte form cut short
        {"\xf0\x9f\x98"
         "a\xf0\x9f",
         "\xef\xbf\xbd"
         "a\xef\xbf\xbd",
         false},
        {"\x80\xbf", "\xef\xbf\xbd\xef\xbf\xbd", false},                  // lone continuation bytes
        {"\xc1\xf5\xff", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false},  // bytes that start nothing
        {"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf",
         true},  // U+D7FF and U+E000 around the surrogates, U+10FFFF the last
        {std::string("a\0b", 3), std::string("a\0b", 3), true},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(zorvel::est_utf8_valide(c.entree), c.valide) << c.entree;
        EXPECT_EQ(zorvel::utf8_avec_remplacement(c.entree), c.attendu) << c.entree;
    }
}

TEST(TexteUtf8, LitLePointDeCodeDeChaqueForme) {
    const struct {
        std::string_view texte;
        char32_t point;
        std::size_t longueur;
    } cas[] = {
        {"A", U'A', 1}, {"\xc3\xa9", U'é', 2}, {"\xe2\x82\xac", U'€', 3}, {"\xf0\x9f\x98\x80", U'😀', 4}};
    for (const auto& c : cas) {
        const auto lu = zorvel::lire_caractere_utf8(c.texte, 0);
        ASSERT_TRUE(lu) << c.texte;
        EXPECT_EQ(lu->point, c.point);
        EXPECT_EQ(lu->longueur, c.longueur);
    }
    EXPECT_FALSE(zorvel::lire_caractere_utf8("\xed\xa0\x80", 0));
    EXPECT_FALSE(zorvel::lire_caractere_utf8("x\xe2\x82", 1));  // cut at the end of the text
}

TEST(TexteUtf8, RogneLesBlancsUnicodeAuxDeuxBoutsSeulement) {
    EXPECT_EQ(zorvel::rogner_espaces_unicode(" \t\r\n{\"a\" : 1}\n\n"), "{\"a\" : 1}");
    EXPECT_EQ(zorvel::rogner_espaces_unicode("\xc2\xa0\xe3\x80\x80x y\xe2\x80\xa8"),
              "x y");  // NBSP, U+3000, U+2028
    EXPECT_EQ(zorvel::rogner_espaces_unicode("é\xc2\xa0"), "é");
    EXPECT_EQ(zorvel::rogner_espaces_unicode(" \n "), "");
    EXPECT_EQ(zorvel::rogner_espaces_unicode("\xe2\x80\x8bx"),
              "\xe2\x80\x8bx");  // zero-width space is no blank
    // A stray continuation byte before a blank does not hide it, and a cut sequence is kept.
    EXPECT_EQ(zorvel::rogner_espaces_unicode("\xa0x\x80\xc2\xa0"), "\xa0x\x80");
    EXPECT_EQ(zorvel::rogner_espaces_unicode("\xc2 x \xe2\x80"), "\xc2 x \xe2\x80");
    EXPECT_EQ(zorvel::rogner_espaces_unicode("\xc2\x85x\xe1\x9a\x80"), "x");  // U+0085, U+1680
}

}  // namespace
