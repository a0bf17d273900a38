#include "files/assainir.hpp"

#include <gtest/gtest.h>

using zorvel::assainir_nom_fichier;

TEST(TraverseeChemins, NomDeFichierAssainiEtCaracteresHorsAscii) {
    struct Cas {
        const char* entree;
        const char* attendu;
    };
    const Cas cas[] = {
        {"Relevé été.pdf", "Relev_ _t_.pdf"},
        {"../../x.pdf", "document-zorvel.pdf"},
        {"  .rapport.  ", "rapport"},
        {". x", " x"},
        {"a..b.pdf", "document-zorvel.pdf"},
        {"...", "document-zorvel.pdf"},
        {"", "document-zorvel.pdf"},
        {"    ", "document-zorvel.pdf"},
        {" . . ", "document-zorvel.pdf"},  // blanks left inside the dots
        {". .", "document-zorvel.pdf"},
        {"\t. \n", "_. _"},  // tab and line feed become "_", which are a name
        {"ZORVEL Farnolt Pro", "ZORVEL Farnolt Pro"},
        {"Ma/Structure", "Ma_Structure"},
        {"C:\\Windows\\x", "C__Windows_x"},
        {"a\tb\nc", "a_b_c"},
        {"日本.txt", "__.txt"},
        {"emoji😀.csv", "emoji_.csv"},
        {"\xff\xfe"
         "a",
         "__a"},               // bytes that start no character: one "_" each
        {"\xe9t\xe9", "_t_"},  // Latin-1 "été"
        {"\xc3", "_"},         // a character cut short
        {"/..", "_"},          // "_.." then the dots are trimmed
        {"com.zorvel.app", "com.zorvel.app"},
    };
    for (const auto& c : cas) {
        const auto r = assainir_nom_fichier(c.entree, "document-zorvel.pdf");
        EXPECT_EQ(r, c.attendu) << "entree: " << c.entree;
        for (const char o : r) EXPECT_LT(static_cast<unsigned char>(o), 0x80) << "entree: " << c.entree;
    }
}

TEST(AssainirNomFichier, UnNomTropLongGardeSonDebutEtSonExtension) {
    const std::string reference(300, 'R');
    EXPECT_EQ(assainir_nom_fichier("Certificat_" + reference + ".pdf", "d.pdf"),
              "Certificat_" + std::string(200 - 11 - 4, 'R') + ".pdf");
    // Cut where blanks and dots end the start: no ".." before the extension.
    const std::string points = std::string(195, 'a') + " . . " + std::string(100, 'b') + ".pdf";
    EXPECT_EQ(assainir_nom_fichier(points, "d.pdf"), std::string(195, 'a') + ".pdf");
    // No extension to keep: the start alone.
    EXPECT_EQ(assainir_nom_fichier(std::string(400, 'x'), "d"), std::string(200, 'x'));
    EXPECT_EQ(assainir_nom_fichier(std::string(250, 'x') + "." + std::string(40, 'y'), "d"),
              std::string(200, 'x'));
}

TEST(AssainirNomFichier, LeDefautEstRenduTelQuel) {
    EXPECT_EQ(assainir_nom_fichier("../x", "com.zorvel.app"), "_x");
    EXPECT_EQ(assainir_nom_fichier("..", "défaut/é"), "défaut/é");
}
