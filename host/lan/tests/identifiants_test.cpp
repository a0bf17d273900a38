#include "lan/identifiants.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorvel {
namespace {

TEST(MinusculesUnicode, LettresCouvertes) {
    const struct {
        const char* entree;
        const char* attendu;
    } cas[] = {
        {"AbC-09_Z", "abc-09_z"},
        {"ÀÉÎÕÜÇÑÞ", "àéîõüçñþ"},          // Latin-1 Supplement
        {"×ß÷ÿ", "×ß÷ÿ"},                  // not capitals: unchanged
        {"ĀĂĄĆČĎĚĞĲĶ", "āăąćčďěğĳķ"},      // Latin Extended-A, capitals on even code points
        {"ĹĻĽĿŁŃŅŇ", "ĺļľŀłńņň"},          // capitals on odd code points
        {"ŊŌŐŒŘŚŠŤŮŰŴŶ", "ŋōőœřśšťůűŵŷ"},  // even again
        {"ŸŹŻŽ", "ÿźżž"},
        {"ĸŉſı", "ĸŉſı"},    // no pair
        {"İ", "i\xCC\x87"},  // full lower-casing: i + combining dot above
        {"ΑΒΓΩΆΈΏ", "αβγωάέώ"},
        {"АБВЯЁЂ", "абвяёђ"},
        {"日本語😀", "日本語😀"},
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},  // invalid bytes kept as they are
    };
    for (const auto& c : cas) EXPECT_EQ(minuscules_unicode(c.entree), c.attendu) << c.entree;
}

TEST(NormaliserIdentifiant, RogneEtAbaisse) {
    EXPECT_EQ(normaliser_identifiant("  Élodie.MARTIN \t"), "élodie.martin");
    EXPECT_EQ(normaliser_identifiant("\xC2\xA0Zoé\xE3\x80\x80"), "zoé");  // no-break and ideographic spaces
    EXPECT_EQ(normaliser_identifiant(""), "");
}

}  // namespace
}  // namespace zorvel
