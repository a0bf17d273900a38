/*
 * Tests the host's Wi-Fi state rules: when a session is alive or survives a reload, when a join
 * request is still pending, session token generation across threads, the clock before 1970, the
 * status report, and what a throwing edit leaves behind. Time-based cases pin the platform clock
 * with HorlogeFixe or pass an explicit instant, so each limit is checked on both sides of its
 * boundary.
 */
#include "lan/etat.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "platform/plateforme.hpp"

using nlohmann::json;
using namespace zorvel;

namespace {

// Pins the platform clock to t for as long as the object lives; the destructor hands an empty
// function to remplacer_horloge.
struct HorlogeFixe {
    explicit HorlogeFixe(std::int64_t t) {
        plateforme::remplacer_horloge([t] { return t; });
    }
    ~HorlogeFixe() { plateforme::remplacer_horloge({}); }
};

// Builds a session that is alive by default (not revoked, expiring at 10,000,000, last active at
// 1,000,000); keys in champs override these. Passing {} gives a null json, which the is_object
// check skips.
json session(json champs) {
    json s = {{"token", "t"},
              {"revoquee", false},
              {"expire_le_ms", 10'000'000},
              {"derniere_activite_ms", 1'000'000}};
    if (champs.is_object()) s.update(champs);
    return s;
}

}  // namespace

// Idle limit is 300,000 ms: last activity 1,000,000 and now 1,300,000 is still alive, 1,300,001 is
// not. Idleness and bad activity values only fail the liveness check, never the reload filter,
// while expiry, revocation and malformed expiry fail both; a "true" string does not count as
// revoked.
TEST(RegleSessionVivante, Limites) {
    struct Cas {
        const char* nom;
        json session;
        std::uint64_t maintenant;
        bool vivante;
        bool gardee_au_rechargement;
    };
    const Cas cas[] = {
        {"inactive 300000 ms", session({}), 1'300'000, true, true},
        {"inactive 300001 ms", session({}), 1'300'001, false, true},
        {"activite dans le futur", session({}), 500'000, true, true},
        {"expire a l'instant meme", session({{"expire_le_ms", 1'200'000}}), 1'200'000, false, false},
        {"expire une ms plus tard", session({{"expire_le_ms", 1'200'001}}), 1'200'000, true, true},
        {"expiration negative", session({{"expire_le_ms", -5}}), 1'000'000, false, false},
        {"expiration fractionnaire", session({{"expire_le_ms", 9e6 + 0.5}}), 1'000'000, false, false},
        {"expiration en texte", session({{"expire_le_ms", "10000000"}}), 1'000'000, false, false},
        {"revoquee", session({{"revoquee", true}}), 1'000'000, false, false},
        {"revoquee en texte", session({{"revoquee", "true"}}), 1'000'000, true, true},
        {"sans activite",
         [] {
             auto s = session({});
             s.erase("derniere_activite_ms");
             return s;
         }(),
         1'000'000, false, true},
        {"activite negative", session({{"derniere_activite_ms", -1}}), 1'000'000, false, true},
    };
    // Each case is checked twice: the live check, and the reload filter on a one-element list.
    for (const auto& c : cas) {
        EXPECT_EQ(est_session_vivante(c.session, c.maintenant), c.vivante) << c.nom;
        EXPECT_EQ(filtrer_sessions_non_expirees({c.session}, c.maintenant).size(),
                  c.gardee_au_rechargement ? 1u : 0u)
            << c.nom;
    }
}

// Pending window is 900,000 ms: created at 100, a request is still pending at 900,100 and dropped
// at 900,101. The status must match exactly, and a fractional or missing creation time drops it.
TEST(RegleDemandeEnAttente, Limites) {
    auto demande = [](json statut, json cree) {
        return json{{"id", "dem-1"}, {"statut", statut}, {"cree_le_ms", cree}};
    };
    struct Cas {
        const char* nom;
        json demande;
        std::uint64_t maintenant;
        bool en_attente;
    };
    const Cas cas[] = {
        {"age 900000 ms", demande("en_attente", 100), 900'100, true},
        {"age 900001 ms", demande("en_attente", 100), 900'101, false},
        {"creee dans le futur", demande("en_attente", 5'000), 100, true},
        {"acceptee", demande("acceptee", 100), 100, false},
        {"refusee", demande("refusee", 100), 100, false},
        {"statut voisin", demande("en_attente ", 100), 100, false},
        {"date fractionnaire", demande("en_attente", 100.5), 200, false},
        {"date absente", json{{"statut", "en_attente"}}, 200, false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(filtrer_demandes_en_attente({c.demande}, c.maintenant).size(), c.en_attente ? 1u : 0u)
            << c.nom;
}

// Each of the 8 threads fills its own vector, so the test needs no lock; 8000 distinct entries in
// the set shows no token repeated across threads.
TEST(Jetons, HuitFilsMilleJetonsDistinctsEnHexadecimalMinuscule) {
    std::vector<std::vector<std::string>> par_fil(8);
    std::vector<std::thread> fils;
    for (auto& lot : par_fil)
        fils.emplace_back([&lot] {
            for (int i = 0; i < 1000; ++i) lot.push_back(generer_jeton_session());
        });
    for (auto& f : fils) f.join();
    std::set<std::string> tous;
    for (const auto& lot : par_fil)
        for (const auto& j : lot) {
            ASSERT_EQ(j.size(), 64u) << j;
            ASSERT_EQ(j.find_first_not_of("0123456789abcdef"), std::string::npos) << j;
            tous.insert(j);
        }
    EXPECT_EQ(tous.size(), 8000u);
}

// A clock at -42 reads as 0, so a new session expires exactly one day (86,400,000 ms) after the
// epoch.
TEST(Horloge, AvantMilleNeufCentSoixanteDixToutVautZero) {
    HorlogeFixe h(-42);
    EXPECT_EQ(maintenant_ms(), 0u);
    const auto s = creer_session(json{{"id", "c1"}}, "Tel", maintenant_ms());
    EXPECT_EQ(s["expire_le_ms"], 86'400'000u);
    EXPECT_EQ(s["role"], "operateur");
}

// The URL is built from ip and port; only live sessions and pending requests are listed. When
// inactive, the keys come out sorted, so the text starts with actif then demandes, and url_base is
// empty.
TEST(EtatServeur, ListeSessionsVivantesEtDemandesEnAttente) {
    HorlogeFixe h(2'000'000);
    EtatHoteWifi etat;
    etat.ip = "192.168.1.20";
    etat.port = 47821;
    etat.revision = 7;
    etat.sessions = {
        session({{"token", "vivante"}, {"derniere_activite_ms", 1'900'000}}),
        session({{"token", "revoquee"}, {"revoquee", true}, {"derniere_activite_ms", 1'900'000}})};
    etat.demandes = {json{{"id", "a"}, {"statut", "en_attente"}, {"cree_le_ms", 1'999'000}},
                     json{{"id", "b"}, {"statut", "acceptee"}, {"cree_le_ms", 1'999'000}}};
    const auto actif = json::parse(construire_etat_serveur(etat, true));
    EXPECT_EQ(actif["url_base"], "http://192.168.1.20:47821");
    EXPECT_EQ(actif["revision"], 7);
    ASSERT_EQ(actif["sessions"].size(), 1u);
    EXPECT_EQ(actif["sessions"][0]["token"], "vivante");
    ASSERT_EQ(actif["demandes"].size(), 1u);
    EXPECT_EQ(actif["demandes"][0]["id"], "a");
    const auto texte = construire_etat_serveur(etat, false);
    EXPECT_EQ(texte.rfind(R"({"actif":false,"demandes":)", 0), 0u) << texte;
    EXPECT_EQ(json::parse(texte)["url_base"], "");
}

// The throwing edit's revision and session changes are gone afterwards, and the next modifier_etat
// runs and returns the lambda's result, so the lock was released.
TEST(Verrou, UneExceptionLaisseLEtatIntactEtLeVerrouLibre) {
    auto rt = creer_wifi_runtime();
    EXPECT_FALSE(rt.actif->load());
    EXPECT_THROW(modifier_etat(rt,
                               [](EtatHoteWifi& e) {
                                   e.revision = 99;
                                   e.sessions.push_back(json::object());
                                   throw std::runtime_error("panne");
                               }),
                 std::runtime_error);
    const auto [revision, nb] =
        lire_etat(rt, [](const EtatHoteWifi& e) { return std::pair(e.revision, e.sessions.size()); });
    EXPECT_EQ(revision, 1u);
    EXPECT_EQ(nb, 0u);
    EXPECT_EQ(modifier_etat(rt, [](EtatHoteWifi& e) { return ++e.revision; }), 2u);
}
