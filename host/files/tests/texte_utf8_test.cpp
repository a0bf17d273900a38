/*
 * Checks est_utf8_valide and utf8_avec_remplacement on one table, so validity and repair agree on
 * every input, then checks rogner_espaces_unicode on blanks at both ends.
 */
#include "files/texte_utf8.hpp"

#include <gtest/gtest.h>

namespace {

// Each row fixes how many U+FFFD marks a bad form gets. A truncated sequence becomes one mark,
// while overlong, surrogate and above-range forms get one mark per byte.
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
    };
    for (const auto& c : cas) {
        EXPECT_EQ(zorvel::est_utf8_valide(c.entree), c.valide) << c.entree;
        EXPECT_EQ(zorvel::utf8_avec_remplacement(c.entree), c.attendu) << c.entree;
    }
}

// Trimming must remove multi-byte Unicode blanks at both ends, keep blanks inside the text, and
// leave the zero-width space, which is not White_Space.
TEST(TexteUtf8, RogneLesBlancsUnicodeAuxDeuxBoutsSeulement) {
    EXPECT_EQ(zorvel::rogner_espaces_unicode(" \t\r\n{\"a\" : 1}\n\n"), "{\"a\" : 1}");
    EXPECT_EQ(zorvel::rogner_espaces_unicode("\xc2\xa0\xe3\x80\x80x y\xe2\x80\xa8"),
              "x y");  // NBSP, U+3000, U+2028
    EXPECT_EQ(zorvel::rogner_espaces_unicode("é\xc2\xa0"), "é");
    EXPECT_EQ(zorvel::rogner_espaces_unicode(" \n "), "");
    EXPECT_EQ(zorvel::rogner_espaces_unicode("\xe2\x80\x8bx"),
              "\xe2\x80\x8bx");  // zero-width space is no blank
}

}  // namespace
