/*
 * Checks two lower-case digits per byte across the byte range, and empty text for no bytes.
 */
#include "texte/hex.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

TEST(Hexadecimal, DeuxChiffresMinusculesParOctet) {
    const std::array<std::uint8_t, 5> octets{0x00, 0x0f, 0xa0, 0x7e, 0xff};
    EXPECT_EQ(zorvel::hex_minuscules(octets), "000fa07eff");
    EXPECT_EQ(zorvel::hex_minuscules({}), "");
}
