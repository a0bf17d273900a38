#include "shell/navigation.hpp"

#include <gtest/gtest.h>

namespace zorvel {
namespace {

const OrigineFenetre origine{"zorvel", "app"};

TEST(OrigineApplication, SeulLePrefixeExactCompte) {
    EXPECT_TRUE(est_adresse_application(origine, "zorvel://app/index.html"));
    EXPECT_TRUE(est_adresse_application(origine, "zorvel://app/"));
    for (const char* autre :
         {"zorvel://app", "zorvel://app.autre/index.html", "zorvel://app@autre/", "zorvel://app:80/",
          "zorvel://autre/", "http://app/", "ZORVEL://APP/", "", "about:blank", "blob:zorvel://app/1"}) {
        EXPECT_FALSE(est_adresse_application(origine, autre)) << autre;
        EXPECT_FALSE(affichage_autorise(origine, autre)) << autre;
    }
}

TEST(DecisionNavigation, TableDesCas) {
    using enum DecisionNavigation;
    struct Cas {
        const char* adresse;
        bool nouvelle_fenetre;
        bool clic;
        DecisionNavigation attendu;
    };
    const Cas cas[] = {
        {"zorvel://app/index.html", false, false, autoriser},
        {"zorvel://app/equipe", false, true, autoriser},
        // A script's navigation to another origin is only refused: nothing is sent there.
        {"http://127.0.0.1:8080/", false, false, refuser},
        {"https://zorvel-farnolt.example/", false, false, refuser},
        {"file:///etc/passwd", false, false, refuser},
        {"zorvel://autre/index.html", false, false, refuser},
        // A link the user clicked leaves for the system browser (the command keeps its allow-list).
        {"https://zorvel-farnolt.example/", false, true, ouvrir_dehors},
        {"https://wa.me/242064000000", true, true, ouvrir_dehors},
        {"file:///etc/passwd", false, true, refuser},
        {"javascript:alert(1)", false, true, refuser},
        // No second window, even of the application's own origin.
        {"zorvel://app/index.html", true, true, refuser},
        {"https://zorvel-farnolt.example/", true, false, refuser},
        // The page's generated content in frames.
        {"about:blank", false, false, autoriser},
        {"blob:zorvel://app/8f1c", false, false, autoriser},
        {"data:text/html,x", false, false, autoriser},
        {"about:blank", true, false, refuser},
    };
    for (const auto& c : cas) {
        const DemandeNavigation demande{c.adresse, c.nouvelle_fenetre, c.clic};
        EXPECT_EQ(decider_navigation(origine, demande), c.attendu)
            << c.adresse << " nouvelle_fenetre=" << c.nouvelle_fenetre << " clic=" << c.clic;
    }
}

}  // namespace
}  // namespace zorvel
