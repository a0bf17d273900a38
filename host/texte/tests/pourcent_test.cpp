#include "texte/pourcent.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Pourcent, DecodeLesOctetsEtGardeLesPourcentsIsoles) {
    const struct {
        std::string_view entree;
        bool plus_en_espace;
        std::string attendu;
    } cas[] = {
        {"%41%c3%A9", false, "A\xc3\xa9"},
        {"%ff%fe", false, "\xff\xfe"},  // raw bytes: UTF-8 repair is the caller's step
        {"%00", false, std::string("\0", 1)},
        {"100%", false, "100%"},
        {"%4", false, "%4"},
        {"%4g%g4", false, "%4g%g4"},
        {"%%41", false, "%A"},
        {"%2541", false, "%41"},  // decoded once only
        {"a+b%2B", false, "a+b+"},
        {"a+b%2B", true, "a b+"},  // an encoded plus stays a plus
    };
    for (const auto& c : cas)
        EXPECT_EQ(zorvel::decoder_pourcent(c.entree, c.plus_en_espace), c.attendu) << c.entree;
}

}  // namespace
