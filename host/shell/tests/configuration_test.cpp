/*
 * Checks that the context generated from the embedded files carries several things: the compiled
 * window settings, the identity with its version split into parts, the start page's address under
 * the application origin, a pointer to the caller's own file set, and the injected scripts. It
 * also checks that version text must be exactly three plain decimal parts. Last, it checks that
 * the application builder keeps one state per type, refusing a second and keeping the first.
 */
#include "shell/configuration.hpp"

#include <gtest/gtest.h>

#include "assets/fichiers_embarques.hpp"
#include "assets/scripts_injectes.hpp"
#include "shell/shell.hpp"

namespace zorvel {
namespace {

TEST(ContexteApplication, FenetreEtIdentiteCompilees) {
    const FichiersEmbarques fichiers;
    const auto contexte = generer_contexte_application(fichiers);
    // ASSERT ends the test here on failure, so the dereferences below never touch an empty result;
    // the error text is printed with it.
    ASSERT_TRUE(contexte.has_value()) << contexte.error();
    EXPECT_EQ(contexte->fenetre.label, "main");
    EXPECT_EQ(contexte->fenetre.titre, "ZORVEL Farnolt Pro");
    EXPECT_EQ(contexte->fenetre.page, "index.html");
    EXPECT_EQ(contexte->fenetre.largeur, 1200);
    EXPECT_EQ(contexte->fenetre.hauteur, 800);
    EXPECT_EQ(contexte->fenetre.largeur_min, 360);
    EXPECT_EQ(contexte->fenetre.hauteur_min, 560);
    EXPECT_EQ(contexte->identite.identifiant, "com.zorvel.farnolt");
    EXPECT_EQ(contexte->identite.version_texte, "2.2.0");
    EXPECT_EQ(contexte->identite.version.majeure, 2u);
    EXPECT_EQ(contexte->identite.version.mineure, 2u);
    EXPECT_EQ(contexte->identite.version.correctif, 0u);
    EXPECT_EQ(contexte->origine.adresse(contexte->fenetre.page), "zorvel://app/index.html");
    // The context stores the address of the files passed in, so those files must outlive it.
    EXPECT_EQ(contexte->fichiers, &fichiers);
    // The scripts go in, in the order their policy hashes were computed.
    ASSERT_EQ(contexte->scripts_injectes.size(), 3u);
    EXPECT_EQ(contexte->scripts_injectes[0], scripts_injectes()[0]);
    EXPECT_EQ(contexte->scripts_injectes[2], scripts_injectes()[2]);
}

TEST(VersionSemantique, LectureStricte) {
    const auto v = lire_version_semantique("10.0.37");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->majeure, 10u);
    EXPECT_EQ(v->correctif, 37u);
    // Each entry misses a part, adds one, has a leading zero, a suffix, a non-digit, a sign or an
    // eleven-digit part, and each must be refused.
    for (const char* faux : {"", "2", "2.2", "2.2.", ".2.2", "2.2.0.0", "02.2.0", "2.2.0-beta", "2.x.0",
                             "-1.2.3", "2.2.99999999999"}) {
        EXPECT_FALSE(lire_version_semantique(faux).has_value()) << faux;
    }
}

TEST(ConstructeurApplication, UnSeulEtatParType) {
    struct Etat {
        int valeur;
    };
    ConstructeurApplication constructeur;
    EXPECT_EQ(constructeur.etat<Etat>(), nullptr);
    ASSERT_TRUE(constructeur.gerer(Etat{1}).has_value());
    EXPECT_FALSE(constructeur.gerer(Etat{2}).has_value());
    ASSERT_NE(constructeur.etat<Etat>(), nullptr);
    // The refused second call left the first value in place.
    EXPECT_EQ(constructeur.etat<Etat>()->valeur, 1);
}

}  // namespace
}  // namespace zorvel
