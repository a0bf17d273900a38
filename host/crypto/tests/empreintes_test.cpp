/*
 * Checks secrets_egaux on equal strings, empty strings, a difference in the last or first byte,
 * and unequal lengths.
 */
#include "crypto/empreintes.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(AttaqueTemporelle, LongueurPuisChaqueOctet) {
    const std::string a(64, 'a');
    std::string fin = a, debut = a;
    fin.back() = 'b';
    debut.front() = 'b';
    EXPECT_TRUE(zorvel::secrets_egaux(a, a));
    EXPECT_TRUE(zorvel::secrets_egaux("", ""));
    EXPECT_FALSE(zorvel::secrets_egaux(a, fin));
    EXPECT_FALSE(zorvel::secrets_egaux(a, debut));
    // A 63-byte prefix is refused on length alone.
    EXPECT_FALSE(zorvel::secrets_egaux(a, a.substr(0, 63)));
    EXPECT_FALSE(zorvel::secrets_egaux("", "x"));
}
