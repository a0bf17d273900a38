// Guessing a colleague's PIN from many addresses must not lock her own phone out: a device or an
// address that logged in to the account passes the account's ceilings, with only its own few tries,
// so a device id read off the Wi-Fi or a borrowed address is no way round them.

#include "lan/tentatives.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zorvel {
namespace {

/// The `n`-th device identifier (32 hexadecimal digits).
std::string appareil_n(unsigned n) {
    char texte[33];
    std::snprintf(texte, sizeof texte, "%032x", n);
    return texte;
}

class DevinettePin : public ::testing::Test {
protected:
    static constexpr std::uint64_t DEBUT = 1'000'000'000;
    const std::string cle = cle_identifiant("awa");
    const std::string son_appareil = std::string(32, 'c');
    const std::string son_adresse = "10.47.0.2";

    SourceConnexion source(const std::string& adresse, const std::string& appareil = "") const {
        return {.cle = cle, .adresse = adresse, .appareil = appareil};
    }
    bool entre(const SourceConnexion& s) { return !attente_connexion(t, s, maintenant).has_value(); }
    /// A wrong PIN, when the counts let it be tried: true when it was.
    bool deviner(const SourceConnexion& s) {
        if (!entre(s)) return false;
        noter_echec_connexion(t, s, "awa", maintenant);
        return true;
    }
    /// Addresses 10.50.0.1… guess in turn until the host lets none of them try: the guesses made.
    unsigned assaillir(unsigned adresses, const std::string& appareil = "") {
        unsigned devines = 0;
        for (bool encore = true; encore;) {
            encore = false;
            for (unsigned i = 0; i < adresses; ++i)
                if (deviner(source("10.50." + std::to_string(lot) + "." + std::to_string(i + 1), appareil))) {
                    ++devines;
                    encore = true;
                }
        }
        ++lot;
        return devines;
    }
    bool bloque_partout() const {
        const auto bloques = comptes_bloques(t, maintenant);
        return bloques.size() == 1 && bloques[0]["identifiant"] == "awa" && bloques[0]["partout"] == true;
    }

    Tentatives t;
    std::uint64_t maintenant = DEBUT;
    unsigned lot = 0;
};

TEST_F(DevinettePin, SonTelephoneEntreQuoiQueDevinentLesAutres) {
    noter_reussite_connexion(t, source(son_adresse, son_appareil), maintenant);
    // Twenty fresh addresses spend both ceilings: the account waits everywhere, and the owner sees it.
    EXPECT_EQ(assaillir(20), ECHECS_IDENTIFIANT_MAX + RESERVE_IDENTIFIANT_MAX);
    ASSERT_TRUE(bloque_partout());
    EXPECT_FALSE(entre(source("10.47.0.9", std::string(32, 'e')))) << "an unknown device waits";
    EXPECT_TRUE(entre(source(son_adresse, son_appareil)));
    EXPECT_TRUE(entre(source("10.47.0.7", son_appareil))) << "her phone on a new address";
    EXPECT_TRUE(entre(source(son_adresse))) << "her address, from a page that sends no device";
    const SourceConnexion ailleurs{
        .cle = cle_identifiant("bakary"), .adresse = son_adresse, .appareil = son_appareil};
    noter_echec_connexion(t, ailleurs, "bakary", maintenant);
    EXPECT_TRUE(entre(source(son_adresse, son_appareil))) << "a wrong PIN for another account is not hers";

    // The owner clears the wait, and the attack starts again at once: she still enters.
    oublier_echecs_identifiant(t, "awa");
    EXPECT_EQ(assaillir(20), ECHECS_IDENTIFIANT_MAX + RESERVE_IDENTIFIANT_MAX);
    EXPECT_TRUE(bloque_partout());
    EXPECT_TRUE(entre(source(son_adresse, son_appareil)));
}

// The device id travels in clear on the Wi-Fi and an address can be taken over: whoever uses either
// gets its few tries, no more, and the colleague keeps the other one.
TEST_F(DevinettePin, UnAppareilConnuNAQueSesPropresEssais) {
    noter_reussite_connexion(t, source(son_adresse, son_appareil), maintenant);
    assaillir(20);
    ASSERT_TRUE(bloque_partout());
    const struct {
        const char* nom;
        std::string appareil;  ///< the attacker sends it from fresh addresses
        bool par_son_adresse;  ///< the attacker guesses from her address
        bool appareil_entre, adresse_entre;
    } cas[] = {
        {"son identifiant d'appareil lu sur le Wi-Fi", son_appareil, false, false, true},
        {"son adresse prise", std::string(32, 'a'), true, true, false},
        {"les deux", son_appareil, true, false, false},
    };
    for (const auto& c : cas) {
        Tentatives avant = t;
        unsigned devines = 0;
        for (unsigned i = 0; i < 10; ++i)
            devines += deviner(
                source(c.par_son_adresse ? son_adresse : "10.51.0." + std::to_string(i + 1), c.appareil));
        EXPECT_EQ(devines, ESSAIS_SOURCE_SAINE) << c.nom;
        EXPECT_EQ(entre(source("10.47.0.7", son_appareil)), c.appareil_entre) << c.nom;
        EXPECT_EQ(entre(source(son_adresse, std::string(32, 'f'))), c.adresse_entre) << c.nom;
        t = std::move(avant);
    }

    // Her own wrong PINs count as anyone's: three in the hour, and she waits like the others.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(deviner(source(son_adresse, son_appareil))) << i;
    EXPECT_FALSE(entre(source(son_adresse, son_appareil)));
    // An hour later those failures are past, and so is the attack: she enters.
    maintenant += FENETRE_IDENTIFIANT_MS;
    EXPECT_TRUE(entre(source(son_adresse, son_appareil)));
}

TEST_F(DevinettePin, SourcesConnuesBorneesEtJamaisParUnEchec) {
    // Failures never make a source known, whatever they send; a log-in to another account neither.
    for (int i = 0; i < 3; ++i)
        noter_echec_connexion(t, source("10.47.0.3", son_appareil), "awa", maintenant);
    noter_reussite_connexion(
        t, {.cle = cle_identifiant("bakary"), .adresse = "10.47.0.4", .appareil = son_appareil}, maintenant);
    // Twenty devices log in from twenty addresses, one a minute: the first four are forgotten.
    for (unsigned i = 0; i < 20; ++i) {
        maintenant += 60'000;
        noter_reussite_connexion(t, source("10.47.1." + std::to_string(i), appareil_n(i)), maintenant);
    }
    ASSERT_EQ(t.connues.at(cle).appareils.size(), SOURCES_CONNUES_PAR_COMPTE);
    ASSERT_EQ(t.connues.at(cle).adresses.size(), SOURCES_CONNUES_PAR_COMPTE);
    assaillir(20);
    ASSERT_TRUE(bloque_partout());
    EXPECT_FALSE(entre(source("10.47.0.3", son_appareil)));
    EXPECT_FALSE(entre(source("10.47.0.4", son_appareil))) << "known to bakary, not to awa";
    EXPECT_FALSE(entre(source("10.47.9.9", appareil_n(0)))) << "the oldest device forgotten";
    EXPECT_FALSE(entre(source("10.47.1.3"))) << "the oldest addresses forgotten";
    EXPECT_TRUE(entre(source("10.47.9.9", appareil_n(4))));
    EXPECT_TRUE(entre(source("10.47.1.19")));
}

}  // namespace
}  // namespace zorvel
