// The start-up values as the page sees them through the real command table.
#include "application.hpp"

#include <gtest/gtest.h>

#include <future>

namespace zorvel {
namespace {

using nlohmann::json;

// Runs one command through the real table and blocks on the promise until the completion callback
// fires, whether the command settles inline or on the pool; capturing the promise by reference
// holds because get() waits here.
ResultatCommande appeler(EtatApplication& application, PoolTaches& pool, const std::string& nom,
                         json arguments) {
    ContexteCommande contexte{application.wifi, application.fichiers};
    std::promise<ResultatCommande> promesse;
    aiguiller_commande(application.table, contexte, pool,
                       {nom, std::move(arguments), [&](ResultatCommande r) { promesse.set_value(r); }});
    return promesse.get_future().get();
}

TEST(Demarrage, EtatDuServeurAvantToutAppel) {
    auto application = preparer_application();
    PoolTaches pool;
    auto etat = appeler(application, pool, "etat_serveur_wifi", json::object());
    // The outer check means success, the inner one a non-null value; that value is JSON text,
    // parsed on the next line.
    ASSERT_TRUE(etat && etat->has_value());
    auto lu = json::parse(**etat);
    EXPECT_EQ(lu["actif"], false);
    EXPECT_EQ(lu["ip"], "127.0.0.1");
    EXPECT_EQ(lu["port"], 47820);
    EXPECT_EQ(lu["revision"], 1);
    EXPECT_EQ(lu["url_base"], "");

    // Host state as preparer_application leaves it, before any page call.
    const auto& hote = application.wifi.etat_hote->etat;
    EXPECT_EQ(hote.app_nom, "ZORVEL");
    EXPECT_EQ(hote.app_version, "1.2.0");
    EXPECT_EQ(hote.identifiant_paquet, "com.zorvel.app");
    EXPECT_TRUE(hote.structure.is_object() && hote.structure.empty());
}

TEST(Demarrage, ArretRepondNulQueLeServeurTourneOuNon) {
    auto application = preparer_application();
    PoolTaches pool;
    for (bool actif : {false, true}) {
        // The flag is forced each way first, so stopping must answer null and leave it cleared
        // whether or not the server was running.
        application.wifi.actif->store(actif);
        auto resultat = appeler(application, pool, "arreter_serveur_wifi", json::object());
        ASSERT_TRUE(resultat);
        EXPECT_FALSE(resultat->has_value());
        EXPECT_FALSE(application.wifi.actif->load());
    }
}

TEST(Demarrage, FilAPileDeHuitMio) {
    std::size_t pile = 0;
    // The lambda runs on the thread executer_sur_fil starts and reads that thread's own stack
    // size.
    auto resultat = executer_sur_fil(PILE_FIL_CONTEXTE, [&] {
        pthread_attr_t attributs;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributs), 0);
        pthread_attr_getstacksize(&attributs, &pile);
        pthread_attr_destroy(&attributs);
    });
    EXPECT_TRUE(resultat);
    // At least, not equal: the system may round the requested size up.
    EXPECT_GE(pile, PILE_FIL_CONTEXTE);

    // An exception thrown on that thread comes back as an error holding its message.
    auto echec = executer_sur_fil(PILE_FIL_CONTEXTE, [] { throw std::runtime_error("config"); });
    ASSERT_FALSE(echec);
    EXPECT_NE(echec.error().find("config"), std::string::npos);
}

// EXPECT_EXIT runs the call in a child process, which must exit with status 101 and write the
// message to standard error.
TEST(Demarrage, EchecTermineAvecLeStatut101) {
    EXPECT_EXIT(echec_demarrage("Erreur au démarrage de l'application ZORVEL: fenêtre"),
                testing::ExitedWithCode(101), "Erreur au démarrage de l'application ZORVEL: fenêtre");
}

}  // namespace
}  // namespace zorvel
