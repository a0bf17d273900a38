#include "files/base64.hpp"

#include <gtest/gtest.h>

namespace {

std::string en_texte(const std::vector<std::uint8_t>& o) { return std::string(o.begin(), o.end()); }

TEST(Base64Tolerant, DecodeLesFormesAdmises) {
    const struct {
        std::string entree, attendu;
    } cas[] = {
        {"SGVsbG8=", "Hello"},
        {"SGVsbG8", "Hello"},           // no padding
        {"SGVs bG8=\r\n", "Hello"},     // blanks anywhere
        {"S\tG\fV\ns\rb G8", "Hello"},  // every skipped blank
        {"SGVsbG8===", "Hello"},        // the number of "=" does not matter
        {"SGVsbG8= =\r\n", "Hello"},    // blanks after the padding
        {"S===", ""},                   // padding after a lone final character
        {"", ""},                       // an empty file
        {" \r\n\t ", ""},               // blanks only
        {"S", ""},                      // a lone final character gives nothing
        {"bG9", "lo"},                  // leftover low bits (01) dropped whatever their value
        {"+/+/", "\xfb\xff\xbf"},       // the two last letters of the alphabet
        {"AAECAwQFBgc=", std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8)},
    };
    for (const auto& c : cas) {
        const auto resultat = zorvel::decoder_base64_tolerant(c.entree);
        ASSERT_TRUE(resultat.has_value()) << "entrée « " << c.entree << " »";
        EXPECT_EQ(en_texte(*resultat), c.attendu) << "entrée « " << c.entree << " »";
    }
}

TEST(Base64Tolerant, RefuseToutAutreCaractereAvantOuApresLeRemplissage) {
    const std::string refusees[] = {"SGVsbG8-", "SGVs_bG8",
                                    "SGVs\x0b"
                                    "bG8",
                                    "SGVsbG8\xc3\xa9", "SGVs%bG8=", std::string("SG\0Vs", 5),
                                    // Data after the padding would be cut off silently.
                                    "SGVsbG8=QnllIQ==",  // two encodings joined
                                    "SGVsbG8=%%", "SGVsbG8= x", "SGVsbG8===\x0b", "=SGVsbG8"};
    for (const auto& entree : refusees) {
        const auto resultat = zorvel::decoder_base64_tolerant(entree);
        ASSERT_FALSE(resultat.has_value()) << "entrée « " << entree << " »";
        EXPECT_EQ(resultat.error(), "Caractère base64 invalide");
    }
}

}  // namespace
