// The discovery exchange on plain bytes: what the responder accepts, what it answers, and which
// answers a device trusts.

#include "lan/decouverte/message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zorvel {
namespace {

using nlohmann::json;

/// The copy the responder answers from, as the state publishes it.
InfosDecouverte infos(const EtatHoteWifi& etat) {
    // Publishing first is required, because the responder and `lire_decouverte` read only the
    // published copy, never `etat` itself; each call builds its own shared state, so cases do not
    // affect each other.
    EtatHotePartage partage;
    partage.etat = etat;
    publier_decouverte(partage);
    return *lire_decouverte(partage);
}

// Only "482913" can still serve at the time 1,000,000 used below: it expires at 2,000,000, while
// "333333" expired at 999,999; the others are used, cancelled, not an object, or carry a number
// instead of a text code.
EtatHoteWifi hote_avec_invitations() {
    EtatHoteWifi etat;
    etat.invitations = {
        {{"code", "482913"}, {"statut", "reservee"}, {"expire_le_ms", 2'000'000}},
        {{"code", 123456}},  // a number is not a code
        "pas un objet",
        // Codes that can no longer serve are not confirmed to anyone who asks.
        {{"code", "111111"}, {"statut", "consommee"}},
        {{"code", "222222"}, {"statut", "annulee"}},
        {{"code", "333333"}, {"statut", "active"}, {"expire_le_ms", 999'999}},
    };
    return etat;
}

TEST(DemandeDecouverte, LectureEtCorrespondance) {
    const auto etat = hote_avec_invitations();
    struct Cas {
        std::string octets;
        bool repond;
    };
    // Pieces after the third "|" are ignored, so "|482913|" still answers; a prefix cut short,
    // changed case or a leading byte fails. An unknown code such as "000000" fails, as does a
    // partial one like "48291".
    const std::vector<Cas> cas = {
        {"ZORVEL_DISCOVER|", true},
        {"ZORVEL_DISCOVER|com.zorvel.app|", true},
        {"ZORVEL_DISCOVER|COM.Zorvel.APP|482913", true},
        {"  \r\nZORVEL_DISCOVER| com.zorvel.app | 482913 \n", true},
        {"ZORVEL_DISCOVER||482913|suite|ignorée", true},
        {"ZORVEL_DISCOVER|com.zorvel.app|482913|", true},
        {"ZORVEL_DISCOVER|\xff\xfe|", false},  // replaced bytes are not the package id
        {"zorvel_discover|com.zorvel.app|", false},
        {"ZORVEL_DISCOVER", false},
        {"XZORVEL_DISCOVER|", false},
        {"ZORVEL_DISCOVER|com.autre.app|", false},
        {"ZORVEL_DISCOVER|com.zorvel.ap|", false},
        {"ZORVEL_DISCOVER|com.zorvel.app|000000", false},
        {"ZORVEL_DISCOVER|com.zorvel.app|123456", false},
        {"ZORVEL_DISCOVER|com.zorvel.app|48291", false},
        {std::string("ZORVEL_DISCOVER|com.zorvel.app|482913\0", 39), false},
        {"ZORVEL_DISCOVER|com.zorvel.app|111111", false},
        {"ZORVEL_DISCOVER|com.zorvel.app|222222", false},
        {"ZORVEL_DISCOVER|com.zorvel.app|333333", false},
    };
    for (const auto& c : cas) {
        const auto demande = lire_demande_decouverte(c.octets);
        // The JSON dump in the failure message shows control and replaced bytes readably.
        EXPECT_EQ(demande && demande_pour_cet_hote(*demande, infos(etat), 1'000'000), c.repond)
            << json(c.octets).dump();
    }

    // A host without a package id answers any package.
    EtatHoteWifi sans_paquet;
    // With an empty package id, the host matches a request for any package id.
    sans_paquet.identifiant_paquet.clear();
    EXPECT_TRUE(demande_pour_cet_hote(*lire_demande_decouverte("ZORVEL_DISCOVER|n.importe.quoi|"),
                                      infos(sans_paquet), 0));
}

// The expected text shows the keys in sorted order with no spaces; the port 47821 set here is
// carried unchanged into `url_base`.
TEST(ReponseMaitre, ClesTrieesEtNomParDefaut) {
    EtatHoteWifi etat;
    etat.ip = "192.168.1.23";
    etat.port = 47821;
    EXPECT_EQ(
        construire_reponse_maitre(infos(etat)),
        R"({"ok":true,"pkg":"com.zorvel.app","structure_nom":"Mon Entreprise","url_base":"http://192.168.1.23:47821"})");
    // Quotes and markup in the name must come back intact after parsing, so the output is escaped
    // JSON, not raw text.
    etat.structure = {{"nomOrganisme", "Club \"Élan\" </script>"}};
    EXPECT_EQ(json::parse(construire_reponse_maitre(infos(etat)))["structure_nom"],
              "Club \"Élan\" </script>");
    // A name that is not a string, or a `structure` that is not an object, falls back to
    // `NOM_STRUCTURE_PAR_DEFAUT`.
    etat.structure = {{"nomOrganisme", 12}};
    EXPECT_EQ(json::parse(construire_reponse_maitre(infos(etat)))["structure_nom"], "Mon Entreprise");
    etat.structure = "texte";
    EXPECT_EQ(json::parse(construire_reponse_maitre(infos(etat)))["structure_nom"], "Mon Entreprise");
}

// A device sends its credentials to the address it is given: an answer from another program on the
// network must not redirect it.
TEST(UsurpationHote, SeulUneReponseDHoteBienFormeeEstRetenue) {
    const std::string bonne =
        R"({"ok":true,"pkg":"com.zorvel.app","structure_nom":"Club","url_base":"http://10.1.2.3:47820"})";
    struct Cas {
        std::string octets;
        std::string paquet;
        std::optional<std::string> retenue;
    };
    // A reply without `pkg` is kept only when the device sent no package id; a text "true", an
    // `ok` of false, an https or host-name URL, or a missing `url_base` are each rejected.
    const std::vector<Cas> cas = {
        {bonne, "com.zorvel.app", bonne},
        {" \n" + bonne + "\r\n", "COM.ZORVEL.APP", bonne},
        {R"({"ok":true,"url_base":"http://10.1.2.3:1"})", "",
         R"({"ok":true,"url_base":"http://10.1.2.3:1"})"},
        {R"({"ok":true,"url_base":"http://10.1.2.3:1"})", "com.zorvel.app", std::nullopt},
        {R"({"ok":true,"pkg":"com.autre","url_base":"http://10.1.2.3:47820"})", "com.zorvel.app",
         std::nullopt},
        {R"({"ok":"true","pkg":"com.zorvel.app","url_base":"http://10.1.2.3:47820"})", "com.zorvel.app",
         std::nullopt},
        {R"({"ok":false,"pkg":"com.zorvel.app","url_base":"http://10.1.2.3:47820"})", "com.zorvel.app",
         std::nullopt},
        {R"({"ok":true,"pkg":"com.zorvel.app","url_base":"https://evil.example/"})", "com.zorvel.app",
         std::nullopt},
        {R"({"ok":true,"pkg":"com.zorvel.app"})", "com.zorvel.app", std::nullopt},
        {"{…}", "", std::nullopt},
        {"[1,2]", "", std::nullopt},
        {"ZORVEL_DISCOVER|com.zorvel.app|", "", std::nullopt},
        {"", "", std::nullopt},
    };
    // A kept answer is the trimmed input, so the surrounding whitespace in the second case is
    // dropped.
    for (const auto& c : cas) EXPECT_EQ(lire_reponse_maitre(c.octets, c.paquet), c.retenue) << c.octets;
}

TEST(ReponseMaitre, FormeDeLAdresseDeBase) {
    // The bounds are inclusive: any byte from 0 to 255 is allowed, and the port may run from 1 to
    // 65535.
    for (const char* bonne : {"http://10.1.2.3:47820", "http://0.0.0.0:1", "http://255.255.255.255:65535"})
        EXPECT_TRUE(est_url_base_ipv4(bonne)) << bonne;
    // Each case breaks one rule: a missing or out-of-range port, three or five bytes, a leading
    // zero, a path or "@" after the port, a sign, an empty byte, or a scheme other than lowercase
    // "http".
    for (const char* mauvaise :
         {"http://10.1.2.3", "http://10.1.2.3:", "http://10.1.2.3:0", "http://10.1.2.3:65536",
          "http://10.1.2:80", "http://10.1.2.3.4:80", "http://10.1.2.256:80", "http://10.01.2.3:80",
          "http://10.1.2.3:080", "http://10.1.2.3:80/", "http://10.1.2.3:80@evil:80",
          "http://evil.example:80", "HTTP://10.1.2.3:80", "http://10.1.2.3:+80", "http://-1.1.2.3:80",
          "http://1..2.3:80", "https://10.1.2.3:80"})
        EXPECT_FALSE(est_url_base_ipv4(mauvaise)) << mauvaise;
}

TEST(Datagramme, FormeEnvoyeeEtDiffusionDuSousReseau) {
    // Both parts are trimmed, and the separators stay even when both parts are empty.
    EXPECT_EQ(datagramme_decouverte(" com.zorvel.app\t", " 482913\n"),
              "ZORVEL_DISCOVER|com.zorvel.app|482913");
    EXPECT_EQ(datagramme_decouverte("", ""), "ZORVEL_DISCOVER||");
    EXPECT_EQ(adresse_diffusion_sous_reseau("192.168.1.23"), "192.168.1.255");
    EXPECT_EQ(adresse_diffusion_sous_reseau("10.1.2.3"), "10.1.2.255");
    EXPECT_EQ(adresse_diffusion_sous_reseau("127.0.0.1"), std::nullopt);
    EXPECT_EQ(adresse_diffusion_sous_reseau("inconnue"), std::nullopt);
}

}  // namespace
}  // namespace zorvel
