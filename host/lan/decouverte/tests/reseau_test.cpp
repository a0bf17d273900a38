// Discovery on real sockets, inside this process's own network namespace
// (platform/tests/support/espace_reseau.cpp): the responder, the search through the dispatcher, the gateway
// probe and a second "machine" on a veth.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <thread>

#include "assets/fichiers_embarques.hpp"
#include "lan/adresse.hpp"
#include "lan/commandes_wifi.hpp"
#include "lan/decouverte/client.hpp"
#include "lan/decouverte/repondeur.hpp"
#include "lan/fils_hote.hpp"
#include "lan/http/serveur.hpp"
#include "outils.hpp"

namespace zorvel {
namespace {

using essais::SocketUdp;
using nlohmann::json;
using namespace std::chrono_literals;
using horloge = std::chrono::steady_clock;

constexpr std::string_view CLUB = "Club des Entrepreneurs";

void preparer_hote(WifiRuntime& wifi) {
    auto& etat = wifi.etat_hote->etat;
    etat.ip = "192.168.1.23";
    etat.structure = {{"nomOrganisme", CLUB}};
    etat.invitations = {
        {{"code", "482913"}, {"statut", "reservee"}},
        {{"code", "771100"}, {"statut", "active"}, {"expire_le_ms", 5}},
        {{"code", "550000"}, {"statut", "consommee"}},
    };
}

// Waits here are ceilings a loaded machine meets: an answer, an end or a link that comes ends the
// wait at once. Waits that must pass with nothing arriving stay short: they can only let a fault by.
constexpr auto PLAFOND = 20s;

void arreter(WifiRuntime& wifi) {
    wifi.actif->store(false);
    EXPECT_TRUE(attendre_fin_fils_hote(wifi.actif.get(), PLAFOND));
}

class Repondeur : public ::testing::Test {
protected:
    void SetUp() override {
        preparer_hote(wifi);
        wifi.actif->store(true);
        ASSERT_TRUE(demarrer_repondeur_wifi(
            wifi, {.detecter = [d = detection] { return d->load() == 0 ? "127.0.0.1" : "10.9.8.7"; }}));
    }
    void TearDown() override { arreter(wifi); }

    WifiRuntime wifi = creer_wifi_runtime();
    std::shared_ptr<std::atomic<int>> detection = std::make_shared<std::atomic<int>>(0);
};

TEST_F(Repondeur, RepondAuxDemandesQuiCorrespondentEtSeTaitSinon) {
    const std::string reponse =
        R"({"ok":true,"pkg":"com.zorvel.app","structure_nom":"Club des Entrepreneurs",)"
        R"("url_base":"http://192.168.1.23:47820"})";
    struct Cas {
        std::string datagramme;
        bool repond;
    };
    const std::vector<Cas> cas = {
        {"ZORVEL_DISCOVER|", true},
        {"ZORVEL_DISCOVER|Com.Zorvel.APP|", true},
        {"\t ZORVEL_DISCOVER|com.zorvel.app|482913\r\n", true},  // invitation still usable
        {"ZORVEL_DISCOVER|com.zorvel.app|771100", false},        // expired invitation
        {"ZORVEL_DISCOVER|com.zorvel.app|550000", false},        // consumed invitation
        {"zorvel_discover|com.zorvel.app|", false},
        {"ZORVEL_DISCOVER|com.autre.app|", false},
        {"ZORVEL_DISCOVER|com.zorvel.app|999999", false},
        {std::string(600, 'A'), false},
    };
    SocketUdp client;
    // More than 20 datagrams a second from one address: the rest are not even read, so codes cannot
    // be tested by the thousand through discovery.
    for (int i = 0; i < 40; ++i)
        client.envoyer("ZORVEL_DISCOVER|com.zorvel.app|" + std::to_string(100000 + i), PORT_DECOUVERTE);
    client.envoyer("ZORVEL_DISCOVER|", PORT_DECOUVERTE);
    EXPECT_FALSE(client.recevoir(300ms)) << "answered past 20 datagrams in a second";
    std::this_thread::sleep_for(1100ms);
    for (const auto& c : cas) {
        client.envoyer(c.datagramme, PORT_DECOUVERTE);
        const auto recu = client.recevoir(c.repond ? PLAFOND : 500ms);
        if (c.repond) {
            ASSERT_TRUE(recu) << c.datagramme;
            EXPECT_EQ(recu->first, reponse) << c.datagramme;
            EXPECT_EQ(ntohs(recu->second.sin_port), PORT_DECOUVERTE);
        } else {
            EXPECT_FALSE(recu) << c.datagramme << " -> " << recu->first;
        }
    }
}

// The responder answers from the copy the state publishes when it changes: a flood of datagrams takes
// no lock from the devices' requests, and a request holding the lock does not hold discovery back.
TEST_F(Repondeur, RepondSansLeVerrouDeLHoteDepuisCeQuiEstPublie) {
    SocketUdp client;
    {
        std::lock_guard garde(wifi.etat_hote->verrou);
        client.envoyer("ZORVEL_DISCOVER|com.zorvel.app|482913", PORT_DECOUVERTE);
        EXPECT_TRUE(client.recevoir(PLAFOND)) << "no answer while the host lock is held";
        wifi.etat_hote->etat.invitations.push_back({{"code", "123123"}, {"statut", "active"}});
        client.envoyer("ZORVEL_DISCOVER|com.zorvel.app|123123", PORT_DECOUVERTE);
        EXPECT_FALSE(client.recevoir(300ms)) << "answered from a copy not yet published";
    }
    // A change through a command is published with it: the owner's new invitations replace the old.
    const auto dossier =
        std::filesystem::temp_directory_path() / ("zorvel-publie-" + std::to_string(::getpid()));
    ::setenv("LOCALAPPDATA", dossier.c_str(), 1);
    ASSERT_TRUE(
        maj_snapshot_wifi(wifi, R"({"invitations":[{"code":"777777","statut":"active"}]})").has_value());
    client.envoyer("ZORVEL_DISCOVER|com.zorvel.app|777777", PORT_DECOUVERTE);
    EXPECT_TRUE(client.recevoir(PLAFOND));
    client.envoyer("ZORVEL_DISCOVER|com.zorvel.app|482913", PORT_DECOUVERTE);
    EXPECT_FALSE(client.recevoir(300ms));
    std::filesystem::remove_all(dossier);
}

TEST_F(Repondeur, SuitLAdresseDuReseauEtGardeLaDerniereSansReseau) {
    SocketUdp client;
    detection->store(1);
    client.envoyer("ZORVEL_DISCOVER|", PORT_DECOUVERTE);
    auto recu = client.recevoir(PLAFOND);
    ASSERT_TRUE(recu);
    EXPECT_EQ(json::parse(recu->first)["url_base"], "http://10.9.8.7:47820");
    detection->store(0);
    client.envoyer("ZORVEL_DISCOVER|", PORT_DECOUVERTE);
    recu = client.recevoir(PLAFOND);
    ASSERT_TRUE(recu);
    EXPECT_EQ(json::parse(recu->first)["url_base"], "http://10.9.8.7:47820");
    EXPECT_EQ(lire_etat(wifi, [](const EtatHoteWifi& e) { return e.ip; }), "10.9.8.7");
}

// The responder looks at the running flag between receive waits: its socket's 250 ms receive
// timeout, read from the socket, is what bounds how long it outlives a stop.
TEST_F(Repondeur, LArretLibereLePortEtUnPortPrisEmpecheUnSecondRepondeur) {
    EXPECT_FALSE(demarrer_repondeur_wifi(wifi));  // 47821 is held by the fixture's responder
    SocketUdp client;
    client.envoyer("ZORVEL_DISCOVER|", PORT_DECOUVERTE);
    ASSERT_TRUE(client.recevoir(PLAFOND));  // serving: its socket is set up
    // The kernel keeps the timeout in its clock ticks (up to 10 ms each), rounded up.
    const auto attente = essais::attente_reception_udp(PORT_DECOUVERTE);
    ASSERT_TRUE(attente);
    EXPECT_GE(*attente, 250ms);
    EXPECT_LE(*attente, 260ms);

    wifi.actif->store(false);
    const auto debut = horloge::now();
    bool libre = false;
    while (!libre && horloge::now() - debut < PLAFOND) {
        libre = SocketUdp(PORT_DECOUVERTE, "0.0.0.0").lie();
        if (!libre) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(libre);
}

// ---- The search ---------------------------------------------------------------------------------

SourcesStatiques sans_fichiers() {
    SourcesStatiques s;
    s.dossier_secours.clear();
    s.resoudre = [](std::string_view) -> std::optional<FichierStatique> { return std::nullopt; };
    return s;
}

class Hote : public ::testing::Test {
protected:
    void SetUp() override {
        dossier_ =
            std::filesystem::temp_directory_path() / ("zorvel-decouverte-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dossier_);
        ::setenv("LOCALAPPDATA", dossier_.c_str(), 1);
        preparer_hote(wifi);
    }
    void TearDown() override {
        arreter(wifi);
        std::filesystem::remove_all(dossier_);
    }
    json demarrer() {
        auto r =
            demarrer_serveur_wifi(wifi, 0, R"({"identifiant_paquet":"com.zorvel.app"})", sans_fichiers());
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? json::parse(r->value()) : json{};
    }

    WifiRuntime wifi = creer_wifi_runtime();
    std::filesystem::path dossier_;
};

ResultatCommande par_le_dispatcher(const json& arguments) {
    TableCommandes table;
    enregistrer_commandes_decouverte(table);
    WifiRuntime wifi = creer_wifi_runtime();
    FichiersEmbarques fichiers;
    ContexteCommande contexte{wifi, fichiers};
    PoolTaches pool;
    std::promise<ResultatCommande> promesse;
    auto futur = promesse.get_future();
    aiguiller_commande(table, contexte, pool, {"decouvrir_maitre_wifi", arguments, [&](ResultatCommande r) {
                                                   promesse.set_value(r);
                                               }});
    EXPECT_EQ(futur.wait_for(PLAFOND), std::future_status::ready);
    return futur.get();
}

TEST_F(Hote, LaRechercheParLeDispatcherRendLaReponseDeLHote) {
    const auto statut = demarrer();
    const auto resultat = par_le_dispatcher({{"pkg", " COM.zorvel.app "}, {"code", "482913"}});
    ASSERT_TRUE(resultat && resultat->has_value()) << (resultat ? "" : resultat.error());
    EXPECT_EQ(**resultat, construire_reponse_maitre(*lire_decouverte(*wifi.etat_hote)));
    const auto lu = json::parse(**resultat);
    EXPECT_EQ(lu["structure_nom"], CLUB);
    EXPECT_EQ(lu["url_base"], statut["url_base"]);

    // Stopped, the host answers neither the broadcast nor the probe.
    arreter(wifi);
    EXPECT_EQ(decouvrir_maitre_wifi_bloquant("com.zorvel.app", ""), AUCUN_HOTE);
}

// A stop followed at once by a start: the new host waits for the old responder to give the port
// back, else discovery would be silently lost until the next start.
TEST_F(Hote, UnRedemarrageImmediatGardeLaDecouverte) {
    demarrer();
    (void)arreter_serveur_wifi(wifi);
    demarrer();
    SocketUdp client;
    client.envoyer("ZORVEL_DISCOVER|com.zorvel.app|", PORT_DECOUVERTE);
    EXPECT_TRUE(client.recevoir(PLAFOND));
    arreter(wifi);
    EXPECT_TRUE(SocketUdp(PORT_DECOUVERTE, "0.0.0.0").lie());
}

TEST_F(Hote, SansRepondeurLaSondeTrouveLaPasserelleDuPartageDeConnexion) {
    SocketUdp occupe(PORT_DECOUVERTE, "0.0.0.0");  // the host's responder cannot start
    ASSERT_TRUE(occupe.lie());
    essais::ip({"addr", "add", "192.168.137.1/32", "dev", "lo"});
    const auto statut = demarrer();
    ASSERT_EQ(statut["port"], 47820);

    EXPECT_EQ(decouvrir_maitre_wifi_bloquant("com.zorvel.app", ""),
              R"({"ok":true,"url_base":"http://192.168.137.1:47820"})");
    // The discovery datagram did go out, and no responder answered it.
    EXPECT_TRUE(occupe.recevoir(0ms));
    essais::ip({"addr", "del", "192.168.137.1/32", "dev", "lo"});
}

// The times the search announces are its defaults: 700 ms for an answer to the broadcast, then
// 300 ms to connect and 300 ms to read for each of four probe hosts (about 3.1 s at worst).
TEST(Recherche, RienNeRepondDansLesTempsAnnonces) {
    const ParametresDecouverte defaut;
    EXPECT_EQ(defaut.attente_reponse, 700ms);
    EXPECT_EQ(defaut.delai_connexion, 300ms);
    EXPECT_EQ(defaut.delai_lecture, 300ms);
    EXPECT_EQ(defaut.hotes_sonde.size(), 4u);

    const auto debut = horloge::now();
    const auto resultat = par_le_dispatcher({{"pkg", "com.zorvel.app"}, {"code", ""}});
    ASSERT_TRUE(resultat && resultat->has_value());
    EXPECT_EQ(**resultat, AUCUN_HOTE);
    EXPECT_GE(horloge::now() - debut, 700ms);  // a wait never ends early, however busy the machine
}

// The answer's wait is one for all the targets. Eight targets that never answer, with a 2 s wait:
// 2 s in all, where a wait per target would take 16 s; the margin between is for a loaded machine.
TEST(Recherche, UneSeuleAttentePourToutesLesCibles) {
    SocketUdp muet;  // bound, never answers
    const auto debut = horloge::now();
    const auto resultat = decouvrir_maitre_wifi_bloquant("com.zorvel.app", "",
                                                         {.cibles = std::vector<std::string>(8, "127.0.0.1"),
                                                          .port_decouverte = muet.port(),
                                                          .attente_reponse = 2s,
                                                          .hotes_sonde = {}});
    const auto duree = horloge::now() - debut;
    EXPECT_EQ(resultat, AUCUN_HOTE);
    EXPECT_GE(duree, 2s);
    EXPECT_LT(duree, 10s);
}

// Another program on the network may answer first, with anything: the search keeps listening for
// a real host answer until its wait is over.
TEST(UsurpationHote, LesReponsesEtrangeresSontIgnorees) {
    SocketUdp faux_hote;
    const std::string vraie = R"({"ok":true,"pkg":"com.zorvel.app","structure_nom":"Club",)"
                              R"("url_base":"http://127.0.0.1:47820"})";
    std::thread repondre([&] {
        const auto demande = faux_hote.recevoir(PLAFOND);
        ASSERT_TRUE(demande);
        EXPECT_EQ(demande->first, "ZORVEL_DISCOVER|com.zorvel.app|482913");
        const auto port = ntohs(demande->second.sin_port);
        for (const char* etranger :
             {"{…}", "bonjour", R"({"ok":true,"pkg":"com.zorvel.app","url_base":"http://evil.example:80"})",
              R"({"ok":true,"pkg":"com.autre","url_base":"http://127.0.0.1:47820"})"}) {
            faux_hote.envoyer(etranger, port);
            std::this_thread::sleep_for(20ms);
        }
        faux_hote.envoyer(vraie, port);
    });
    // A wait the stand-in always answers within, however slow its thread: the search ends at the answer.
    const auto resultat = decouvrir_maitre_wifi_bloquant(" com.zorvel.app", "482913 ",
                                                         {.cibles = {"127.0.0.1"},
                                                          .port_decouverte = faux_hote.port(),
                                                          .attente_reponse = PLAFOND,
                                                          .hotes_sonde = {}});
    repondre.join();
    EXPECT_EQ(resultat, vraie);
}

// A peer that trickles bytes must not hold the search beyond the probe's read limit, a total for the
// reply (not a wait per byte, which the trickle would renew for as long as it lasts). The limit is
// 2 s here; the trickle lasts until the search ends or a minute has passed.
TEST(Recherche, UneSondeQuiTraineEstBornee) {
    const int ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(ecoute, 4), 0);
    socklen_t t = sizeof a;
    ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &t);
    std::atomic<bool> fin = false;
    std::thread pair([&] {
        const int c = ::accept(ecoute, nullptr, nullptr);
        const auto limite = horloge::now() + 60s;
        while (c >= 0 && !fin && horloge::now() < limite) {
            ::send(c, "x", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(20ms);
        }
        if (c >= 0) ::close(c);
    });
    const auto debut = horloge::now();
    const auto resultat = decouvrir_maitre_wifi_bloquant("", "",
                                                         {.cibles = {},
                                                          .attente_reponse = 10ms,
                                                          .hotes_sonde = {"127.0.0.1"},
                                                          .port_sonde = ntohs(a.sin_port),
                                                          .delai_connexion = PLAFOND,
                                                          .delai_lecture = 2s});
    const auto duree = horloge::now() - debut;
    fin = true;
    pair.join();
    ::close(ecoute);
    EXPECT_EQ(resultat, AUCUN_HOTE);
    EXPECT_GE(duree, 2s);
    EXPECT_LT(duree, 30s);
}

// ---- A second machine on a veth pair ------------------------------------------------------------

/// Two machines on one link: this namespace holds v0 as 10.1.2.3/24, with its default route through
/// the other; a thread moved into a network namespace of its own holds v1 as 10.1.2.4/24, with its
/// default route back. Sockets and threads that the peer thread opens live in its namespace.
/// `preparer` runs there once the link is up and says whether the peer is ready; then `essai` runs
/// here while `servir` runs there.
void sur_paire_veth(const std::function<bool()>& preparer, const std::function<void()>& servir,
                    const std::function<void()>& essai) {
    essais::ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    essais::ip({"addr", "add", "10.1.2.3/24", "dev", "v0"});
    essais::ip({"link", "set", "v0", "up"});
    essais::ip({"route", "add", "default", "via", "10.1.2.4"});

    std::promise<pid_t> fil_pair;
    std::promise<void> interface_deplacee;
    std::promise<bool> pret;
    std::thread pair([&] {
        const bool isole = ::unshare(CLONE_NEWNET) == 0;
        fil_pair.set_value(isole ? static_cast<pid_t>(::syscall(SYS_gettid)) : 0);
        interface_deplacee.get_future().wait();
        bool ok = isole;
        // `ip` started from this thread runs in this thread's namespace.
        for (const auto& commande :
             std::vector<std::vector<std::string>>{{"ip", "addr", "add", "10.1.2.4/24", "dev", "v1"},
                                                   {"ip", "link", "set", "v1", "up"},
                                                   {"ip", "route", "add", "default", "via", "10.1.2.3"}}) {
            const auto sortie = ok ? plateforme::executer(commande) : std::unexpected("");
            ok = sortie && sortie->code_sortie == 0;
        }
        ok = ok && essais::attendre_interface_active("v1", PLAFOND) && preparer();
        pret.set_value(ok);
        if (ok) servir();
    });

    const pid_t tid = fil_pair.get_future().get();
    if (tid != 0) essais::ip({"link", "set", "v1", "netns", std::to_string(tid)});
    interface_deplacee.set_value();
    const bool pair_pret = pret.get_future().get() && essais::attendre_interface_active("v0", PLAFOND);
    if (pair_pret) essai();
    pair.join();
    // The pair usually went with the peer's namespace when its thread ended; the route goes with it.
    (void)plateforme::executer({"ip", "link", "del", "v0"});
    ASSERT_NE(tid, 0) << "second espace réseau impossible";
    ASSERT_TRUE(pair_pret);
}

/// Destination addresses of the discovery datagrams `ecoute` receives, until the subnet broadcast
/// has come and nothing more arrives, or `delai` passes.
std::vector<std::string> destinations_recues(const SocketUdp& ecoute, std::chrono::milliseconds delai) {
    std::vector<std::string> vues;
    const auto fin = horloge::now() + delai;
    while (horloge::now() < fin) {
        pollfd p{ecoute.fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            if (!vues.empty() && vues.back() == "10.1.2.255") break;
            continue;
        }
        char tampon[600];
        alignas(cmsghdr) char controle[256];
        iovec iov{tampon, sizeof tampon};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = controle;
        message.msg_controllen = sizeof controle;
        const ssize_t n = ::recvmsg(ecoute.fd(), &message, 0);
        if (n < 0 ||
            std::string_view(tampon, static_cast<std::size_t>(n)) != "ZORVEL_DISCOVER|com.zorvel.app|")
            continue;
        for (auto* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            char texte[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &info.ipi_addr, texte, sizeof texte);
            vues.emplace_back(texte);
        }
    }
    return vues;
}

TEST(Veth, AdresseDetecteeEtDiffusionDuSousReseau) {
    std::optional<SocketUdp> ecoute;
    std::vector<std::string> vues;
    sur_paire_veth(
        [&] {
            ecoute.emplace(PORT_DECOUVERTE, "0.0.0.0");
            const int oui = 1;
            ::setsockopt(ecoute->fd(), IPPROTO_IP, IP_PKTINFO, &oui, sizeof oui);
            return ecoute->lie();
        },
        [&] {
            vues = destinations_recues(*ecoute, PLAFOND);
            ecoute.reset();
        },
        [] {
            EXPECT_EQ(detecter_ipv4_lan(), "10.1.2.3");
            EXPECT_EQ(decouvrir_maitre_wifi_bloquant("com.zorvel.app", "",
                                                     {.attente_reponse = 200ms, .hotes_sonde = {}}),
                      AUCUN_HOTE);
        });
    ASSERT_FALSE(vues.empty());
    // The subnet broadcast follows the limited broadcast when that one leaves by the same link.
    const std::vector<std::string> attendues = vues.front() == "255.255.255.255"
                                                   ? std::vector<std::string>{"255.255.255.255", "10.1.2.255"}
                                                   : std::vector<std::string>{"10.1.2.255"};
    EXPECT_EQ(vues, attendues);
}

// The owner's computer and a collaborator's device on one network: the answer crosses the link and
// names the host's own address on it.
TEST(Veth, UnHoteSurUneAutreMachineEstTrouve) {
    WifiRuntime hote = creer_wifi_runtime();
    std::promise<void> fini;
    std::string resultat;
    sur_paire_veth(
        [&] {
            hote.actif->store(true);
            return demarrer_repondeur_wifi(hote);
        },
        [&] {
            fini.get_future().wait_for(2 * PLAFOND);
            arreter(hote);
        },
        [&] {
            resultat = decouvrir_maitre_wifi_bloquant("com.zorvel.app", "",
                                                      {.attente_reponse = PLAFOND, .hotes_sonde = {}});
            fini.set_value();
        });
    EXPECT_EQ(resultat, R"({"ok":true,"pkg":"com.zorvel.app","structure_nom":"Mon Entreprise",)"
                        R"("url_base":"http://10.1.2.4:47820"})");
}

}  // namespace
}  // namespace zorvel
