#include "lan/http/connexion.hpp"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lan/http/corps_fichier.hpp"
#include "platform/plateforme.hpp"

namespace zorvel {

namespace {

using Horloge = std::chrono::steady_clock;

std::atomic<std::size_t> g_connexions{0};
std::atomic<std::size_t> g_octets_epingles{0};

/// How often the loop looks at every connection's deadline; deadlines are met to within this.
constexpr auto INTERVALLE_BALAYAGE = std::chrono::milliseconds(50);
/// Connections accepted in one pass before the loop serves the others.
constexpr int ACCEPTATIONS_PAR_TOUR = 64;
constexpr std::uint64_t ID_ECOUTE = 0;
constexpr std::uint64_t ID_REVEIL = 1;
constexpr std::string_view CHEMIN_INFO = "/api/wifi/info";
/// Pieces and bytes gathered into one write: a socket's buffer holds about this much.
constexpr std::size_t MORCEAUX_PAR_ENVOI = 512;
constexpr std::size_t OCTETS_PAR_ENVOI = 256 * 1024;

// ---- Workers ----------------------------------------------------------------------------------

struct Travail {
    std::uint64_t id = 0;
    in_addr_t adresse = 0;
    RequeteWifi requete;
    /// Only the bearer check of a head whose body waits to be read (Fait::suite_corps).
    bool verification = false;
};

struct Fait {
    std::uint64_t id;
    ReponseWifi reponse;
    /// A head's bearer check passed: its body may now be read.
    bool suite_corps = false;
};

/// Bodies at least this large leave freed memory behind: it is given back to the system at once, so
/// that the host's memory returns to its usual size after them.
constexpr std::size_t CORPS_RENDU_APRES = 1u << 20;

/// What the loop and its workers share: complete requests one way, replies the other. Requests wait
/// in one queue per peer address, taken in turn; an address that holds its share of the workers
/// (a quarter) takes another only while as many stay idle for the others.
///
/// A reply that acknowledges a change does not keep its worker while the change reaches the disk: it
/// waits in `a_confirmer` for the confirming thread, which makes every change recorded meanwhile
/// durable with one write and one sync, then hands the replies to the loop. So the writes that
/// arrive while a sync runs all share the next one, however few the workers.
struct Atelier {
    std::mutex verrou;
    std::condition_variable signal;
    std::map<in_addr_t, std::deque<Travail>> a_faire;
    std::unordered_map<in_addr_t, std::size_t> en_service;
    std::size_t occupes = 0;
    std::size_t fils = 1;
    in_addr_t dernier = 0;  ///< the address served last: the turn goes on after it
    std::deque<Fait> faits;
    std::vector<Fait> a_confirmer;  ///< replies waiting for their change to be on disk
    /// Wakes the confirming thread alone: the workers' own signal wakes every worker.
    std::condition_variable signal_confirmation;
    bool fin = false;
    int reveil = -1;  ///< eventfd: a worker wakes the loop when a reply is ready

    ~Atelier() {
        if (reveil >= 0) ::close(reveil);
    }

    std::size_t part() const {
        return std::max<std::size_t>(1, fils / limites_http::PART_FILS_PAR_ADRESSE_DIVISEUR);
    }

    /// Under `verrou`: the next request to serve, in turn among the addresses within their share.
    std::optional<Travail> prendre() {
        if (a_faire.empty()) return std::nullopt;
        const std::size_t libres_apres = fils > occupes ? fils - occupes - 1 : 0;
        auto it = a_faire.upper_bound(dernier);
        for (std::size_t n = 0; n < a_faire.size(); ++n, ++it) {
            if (it == a_faire.end()) it = a_faire.begin();
            const auto service = en_service.find(it->first);
            const std::size_t tenus = service == en_service.end() ? 0 : service->second;
            if (tenus >= part() && libres_apres < part()) continue;
            Travail travail = std::move(it->second.front());
            it->second.pop_front();
            dernier = it->first;
            if (it->second.empty()) a_faire.erase(it);
            ++en_service[travail.adresse];
            ++occupes;
            return travail;
        }
        return std::nullopt;
    }

    /// Under `verrou`: the request of `adresse` is answered.
    void rendre(in_addr_t adresse) {
        --occupes;
        if (const auto it = en_service.find(adresse); it != en_service.end() && --it->second == 0)
            en_service.erase(it);
    }
};

/// Tells the loop that replies are ready in `faits`.
void reveiller_boucle(Atelier& atelier) {
    const std::uint64_t un = 1;
    [[maybe_unused]] const auto ecrit = ::write(atelier.reveil, &un, sizeof un);
}

void fil_travail(std::shared_ptr<Atelier> atelier, std::shared_ptr<const ContexteHttp> contexte) {
    try {
        for (;;) {
            Travail travail;
            bool encore = false;
            {
                std::unique_lock garde(atelier->verrou);
                std::optional<Travail> pris;
                atelier->signal.wait(garde, [&] {
                    if (atelier->fin && atelier->a_faire.empty()) return true;
                    pris = atelier->prendre();
                    return pris.has_value();
                });
                if (!pris) return;
                travail = std::move(*pris);
                encore = !atelier->a_faire.empty();
            }
            // One request wakes one worker; a worker that leaves more waiting passes the word on.
            // A worker that finishes looks for more itself before it sleeps, so no finish needs to
            // wake the others (a wake for every worker at each request costs the loop its CPU).
            if (encore) atelier->signal.notify_one();
            Fait fait{travail.id, {}};
            try {
                if (travail.verification) {
                    auto refus = verifier_porteur_requete(travail.requete, *contexte);
                    fait.suite_corps = !refus;
                    if (refus) fait.reponse = std::move(*refus);
                } else {
                    fait.reponse = preparer_reponse_wifi(travail.requete, *contexte);
                }
            } catch (...) {
                fait.reponse = reponse_erreur(500, ERREUR_INTERNE_WIFI);
            }
            // The loop sends large shared bytes (the page's files) from their memory file: made
            // here, once for all the replies that send them, so that the loop never copies them.
            if (fait.reponse.suite && !fait.reponse.sans_corps) {
                try {
                    fait.reponse.suite_fichier = corps_fichier_de(fait.reponse.suite);
                } catch (...) {
                    // Without it the loop copies the bytes, as it always could.
                }
            }
            const bool gros = travail.requete.corps.size() >= CORPS_RENDU_APRES;
            travail.requete = {};
            if (gros) ::malloc_trim(0);
            const bool a_confirmer = fait.reponse.ecriture_etat != 0;
            bool fin = false;
            {
                std::lock_guard garde(atelier->verrou);
                atelier->rendre(travail.adresse);
                if (a_confirmer)
                    atelier->a_confirmer.push_back(std::move(fait));
                else
                    atelier->faits.push_back(std::move(fait));
                fin = atelier->fin;
            }
            // The confirming thread waits for replies to confirm, and at the end for the last worker.
            if (a_confirmer || fin) atelier->signal_confirmation.notify_one();
            if (!a_confirmer) reveiller_boucle(*atelier);
        }
    } catch (...) {
        // Only memory running out or a failing lock gets here; the other workers go on.
    }
}

/// The confirming thread: takes every reply waiting, waits once for the changes they acknowledge
/// (the first wait writes all of them, the others find theirs written), and hands them to the loop.
/// It ends once the workers are told to end and none holds or may still hand it a reply.
void fil_confirmation(std::shared_ptr<Atelier> atelier, std::shared_ptr<const ContexteHttp> contexte) {
    WifiRuntime wifi = contexte->wifi;
    for (;;) {
        std::vector<Fait> lot;
        try {
            std::unique_lock garde(atelier->verrou);
            atelier->signal_confirmation.wait(garde, [&] {
                return !atelier->a_confirmer.empty() ||
                       (atelier->fin && atelier->a_faire.empty() && atelier->occupes == 0);
            });
            if (atelier->a_confirmer.empty()) return;
            lot.swap(atelier->a_confirmer);
        } catch (...) {
            return;  // only a failing lock gets here
        }
        for (auto& fait : lot) {
            try {
                confirmer_reponse_wifi(wifi, fait.reponse);
            } catch (...) {
                // Never a success whose change may not be on disk; the device sends it again.
                fait.reponse = reponse_erreur(500, ERREUR_INTERNE_WIFI);
            }
        }
        try {
            std::lock_guard garde(atelier->verrou);
            for (auto& fait : lot) atelier->faits.push_back(std::move(fait));
        } catch (...) {
            return;  // only memory running out or a failing lock gets here
        }
        reveiller_boucle(*atelier);
    }
}

void arreter_atelier(Atelier& atelier, std::vector<std::thread>& travailleurs) {
    {
        std::lock_guard garde(atelier.verrou);
        atelier.fin = true;
    }
    atelier.signal.notify_all();
    atelier.signal_confirmation.notify_all();
    for (auto& t : travailleurs)
        if (t.joinable()) t.join();
    travailleurs.clear();
}

// ---- Connections ------------------------------------------------------------------------------

struct Connexion {
    /// `verification`: the head's bearer token is being checked before its body is read.
    /// `vidange`: the reply is sent; the body nobody read is discarded for a moment before closing,
    /// so that closing with bytes unread does not reset the connection before the peer has the reply.
    /// `acquittement`: the socket holds the rest of the reply and the end of the stream; the
    /// connection waits for the peer to acknowledge them, within the reply's time. Closed earlier,
    /// the kernel would go on sending on its own, at the reader's pace and for as long as it likes.
    enum class Phase { lecture, verification, traitement, ecriture, vidange, acquittement };

    int fd = -1;
    in_addr_t adresse = 0;
    Phase phase = Phase::lecture;
    LecteurRequete lecteur{true};
    Horloge::time_point ouverture;  ///< when it was accepted
    /// The last byte received from the peer, or taken by its socket or acknowledged by the peer
    /// while the reply goes out: how long it has kept the place without using it.
    Horloge::time_point progres;
    Horloge::time_point echeance;
    /// The reply's whole time (its size at the minimum rate): past it, progress no longer counts.
    Horloge::time_point fin_ecriture;
    /// Bytes of the reply the peer had acknowledged when last looked at.
    std::size_t acquittes = 0;
    /// When the reply started going out: its pace, for choosing which generations to let go.
    Horloge::time_point debut_reponse;
    /// Where the reply stands in its snapshot's end (FinSnapshot), when it sends one from its rows.
    FinSnapshot::Position curseur;
    /// Bytes went from the generation's copy since `curseur` was last moved.
    bool curseur_perime = false;
    /// The reply holds its generation of the owner's data, as the loop counts it.
    bool epinglee = false;
    /// The events the waiting set watches on it (0: out of the set; with a worker, or while it waits
    /// for acknowledgements after the peer closed its side, which the set would report again and
    /// again: the sweep looks at it then).
    std::uint32_t inscrite = 0;
    /// The peer's end of stream was read: nothing is left to throw away before closing.
    bool fin_pair_lue = false;
    /// The body is one anyone may send: it must keep the minimum rate from `debut_corps` on.
    bool corps_anonyme = false;
    Horloge::time_point debut_corps;
    /// The session token whose one large body this connection is sending ("" when none).
    std::string jeton_gros_corps;
    std::string tete;
    ReponseWifi reponse;
    std::size_t envoye = 0;     ///< bytes of head and body already sent
    bool corps_non_lu = false;  ///< the reply goes out with the request's body left unread
};

/// How an address's connections ended lately: those closed before their request was whole (evicted,
/// past their deadline, too slow, or dropped by the peer), and the requests read whole. A peer that
/// holds places idle, or trickles, leaves many of the first and none of the second. An honest device
/// leaves a few of the first (a page reloaded mid-request, a Wi-Fi hiccup) among many more of the
/// second, so its requests make up for them: otherwise one eviction would rank it first among peers
/// never evicted yet, and each further eviction would keep it there.
///
/// Both are counted in the current window and the one before, so that they never drop to nothing
/// at a window's turn, and both windows turn together, on the clock: a count forgotten while the
/// other is kept would leave a device that went quiet after making up for its drops with the drops
/// alone.
class Conduite {
public:
    void noter_improductive(Horloge::time_point maintenant, Horloge::duration fenetre) {
        tourner(maintenant, fenetre);
        ++courant_.improductives;
    }
    void noter_aboutie(Horloge::time_point maintenant, Horloge::duration fenetre) {
        tourner(maintenant, fenetre);
        ++courant_.abouties;
    }
    /// The connections closed before their request was whole, less the requests made whole.
    std::uint32_t improductives_nettes(Horloge::time_point maintenant, Horloge::duration fenetre) const {
        const auto age = maintenant - debut_;
        Comptes vus{};
        if (age < 2 * fenetre) vus = courant_;
        if (age < fenetre) vus += precedent_;
        return vus.improductives - std::min(vus.improductives, vus.abouties);
    }
    bool oubliable(Horloge::time_point maintenant, Horloge::duration fenetre) const {
        return maintenant - debut_ >= 2 * fenetre;
    }

private:
    struct Comptes {
        std::uint32_t improductives = 0;
        std::uint32_t abouties = 0;
        Comptes& operator+=(const Comptes& autres) {
            improductives += autres.improductives;
            abouties += autres.abouties;
            return *this;
        }
    };
    void tourner(Horloge::time_point maintenant, Horloge::duration fenetre) {
        if (maintenant - debut_ < fenetre) return;
        precedent_ = maintenant - debut_ < 2 * fenetre ? courant_ : Comptes{};
        courant_ = {};
        debut_ = maintenant;
    }

    Comptes courant_;
    Comptes precedent_;
    Horloge::time_point debut_;
};

/// A body left unread after the reply: how many of its bytes are thrown away (what an honest device
/// sends with a request that needs no body), and how long the connection then waits for the peer to
/// close before closing itself.
constexpr auto DELAI_VIDANGE = std::chrono::seconds(1);
constexpr std::size_t VIDANGE_MAX = limites_http::LECTURE_MAX_PAR_TOUR;

std::string texte_adresse(in_addr_t adresse) {
    std::array<char, INET_ADDRSTRLEN> texte{};
    in_addr a{};
    a.s_addr = adresse;
    return ::inet_ntop(AF_INET, &a, texte.data(), texte.size()) ? texte.data() : "";
}

class Boucle {
public:
    Boucle(int ecoute, int epoll, std::shared_ptr<Atelier> atelier, std::vector<std::thread> travailleurs,
           std::shared_ptr<std::atomic<bool>> actif, PresenceFilHote presence,
           ParametresConnexions parametres, std::shared_ptr<const ContexteHttp> contexte)
        : ecoute_(ecoute),
          epoll_(epoll),
          contexte_(contexte),
          routes_(contexte->routes),
          atelier_(std::move(atelier)),
          travailleurs_(std::move(travailleurs)),
          actif_(std::move(actif)),
          presence_(std::move(presence)),
          parametres_(parametres) {}

    /// Body of the loop thread.
    void executer() {
        try {
            servir();
        } catch (...) {
            // Only memory running out gets here: the host stops serving rather than the process.
        }
        if (ecoute_ >= 0) ::close(ecoute_);
        ecoute_ = -1;
        presence_.reset();
        arreter_travailleurs();
        std::vector<std::uint64_t> restantes;
        for (const auto& [id, c] : connexions_) restantes.push_back(id);
        for (const auto id : restantes) fermer(id, false);
    }

    /// Ends the workers (also when the loop thread could not start: the listener then stays the
    /// caller's).
    void arreter_travailleurs() {
        arreter_atelier(*atelier_, travailleurs_);
        if (epoll_ >= 0) ::close(epoll_);
        epoll_ = -1;
    }

private:
    void servir() {
        std::array<epoll_event, 256> evenements{};
        auto prochain_balayage = Horloge::now();
        for (;;) {
            if (!actif_->load()) {
                if (ecoute_ >= 0) arreter_acceptation();
                if (connexions_.empty()) return;
            }
            const int n = ::epoll_wait(epoll_, evenements.data(), static_cast<int>(evenements.size()),
                                       static_cast<int>(limites_http::PAUSE_ATTENTE.count()));
            if (n < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category());
            for (int i = 0; i < n; ++i) traiter(evenements[static_cast<std::size_t>(i)]);
            const auto maintenant = Horloge::now();
            if (pause_acceptation_ && ecoute_ >= 0 && maintenant >= reprise_acceptation_)
                surveiller_ecoute(true);
            if (maintenant >= prochain_balayage) {
                balayer(maintenant);
                prochain_balayage = maintenant + INTERVALLE_BALAYAGE;
            }
        }
    }

    /// The host was stopped: no new connection, the port is freed, requests still arriving are
    /// dropped, and those being answered are finished.
    void arreter_acceptation() {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, ecoute_, nullptr);
        ::close(ecoute_);
        ecoute_ = -1;
        presence_.reset();
        std::vector<std::uint64_t> en_lecture;
        for (const auto& [id, c] : connexions_)
            if (c.phase == Connexion::Phase::lecture) en_lecture.push_back(id);
        for (const auto id : en_lecture) fermer(id, false);
    }

    void traiter(const epoll_event& e) {
        if (e.data.u64 == ID_ECOUTE) return accepter();
        if (e.data.u64 == ID_REVEIL) return recevoir_reponses();
        const auto it = connexions_.find(e.data.u64);
        if (it == connexions_.end()) return;
        if (it->second.phase == Connexion::Phase::lecture)
            lire(it->first, it->second);
        else if (it->second.phase == Connexion::Phase::ecriture)
            ecrire(it->first, it->second);
        else if (it->second.phase == Connexion::Phase::vidange)
            fermer(it->first, false);  // the peer closed its side
        else if (it->second.phase == Connexion::Phase::acquittement)
            recevoir_pendant_acquittement(it->first, it->second);
    }

    void surveiller_ecoute(bool oui) {
        epoll_event e{};
        e.events = oui ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
        e.data.u64 = ID_ECOUTE;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, ecoute_, &e);
        pause_acceptation_ = !oui;
    }

    void accepter() {
        for (int i = 0; i < ACCEPTATIONS_PAR_TOUR; ++i) {
            sockaddr_in pair{};
            socklen_t taille = sizeof pair;
            const int fd =
                ::accept4(ecoute_, reinterpret_cast<sockaddr*>(&pair), &taille, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors or memory: the waiting connection stays queued and the
                // listener stays readable, so accepting pauses instead of spinning.
                surveiller_ecoute(false);
                reprise_acceptation_ = Horloge::now() + limites_http::PAUSE_ERREUR;
                return;
            }
            // Places held only until a whole reply's last bytes are acknowledged go first, before a
            // newcomer is refused or another connection evicted.
            if (const auto a = par_adresse_.find(pair.sin_addr.s_addr);
                a != par_adresse_.end() && a->second >= parametres_.par_adresse)
                liberer_acquittees(pair.sin_addr.s_addr);
            if (connexions_.size() >= parametres_.maximum) liberer_acquittees(std::nullopt);
            auto& nombre = par_adresse_[pair.sin_addr.s_addr];
            if (nombre >= parametres_.par_adresse ||
                (connexions_.size() >= parametres_.maximum && !faire_place(nombre))) {
                ::close(fd);
                if (nombre == 0) par_adresse_.erase(pair.sin_addr.s_addr);
                continue;
            }
            const std::uint64_t id = prochain_id_++;
            epoll_event e{};
            e.events = EPOLLIN | EPOLLRDHUP;
            e.data.u64 = id;
            if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) {
                ::close(fd);
                if (nombre == 0) par_adresse_.erase(pair.sin_addr.s_addr);
                continue;
            }
            ++nombre;
            ++g_connexions;
            Connexion& c = connexions_[id];
            c.fd = fd;
            c.inscrite = e.events;
            c.adresse = pair.sin_addr.s_addr;
            c.ouverture = Horloge::now();
            c.progres = c.ouverture;
            c.echeance = c.ouverture + parametres_.delais.tete;
        }
    }

    /// The table is full. An address that already holds its share of it (the table divided among the
    /// addresses present) waits for one of its own to close; another one gets room by eviction.
    bool faire_place(std::size_t tenues) {
        const std::size_t part =
            std::max<std::size_t>(1, parametres_.maximum / std::max<std::size_t>(1, par_adresse_.size()));
        return tenues < part && evincer(tenues);
    }

    /// One connection makes room, in whatever phase, from the address holding the most (and more than
    /// the newcomer's `tenues`): of those, the address whose connections lately closed most often
    /// before their request was whole, less the requests it made whole, then the connection that
    /// has gone longest without sending,
    /// taking or acknowledging a byte (one with a worker is busy, not idle), then the oldest. A peer
    /// trickling a head or a body, or holding idle connections and reopening them as they close, thus gives
    /// up its places before a device whose requests arrive at the pace of a network, however many it makes.
    /// False when no address holds more.
    bool evincer(std::size_t tenues) {
        struct Rang {
            std::size_t tenues;
            std::uint32_t improductives;
            Horloge::duration inactivite;
            std::uint64_t id;
        };
        // x gives up its place before y.
        const auto avant = [](const Rang& x, const Rang& y) {
            if (x.tenues != y.tenues) return x.tenues > y.tenues;
            if (x.improductives != y.improductives) return x.improductives > y.improductives;
            if (x.inactivite != y.inactivite) return x.inactivite > y.inactivite;
            return x.id < y.id;
        };
        const auto maintenant = Horloge::now();
        std::optional<Rang> victime;
        for (auto& [id, c] : connexions_) {
            const auto a = par_adresse_.find(c.adresse);
            const std::size_t detenues = a == par_adresse_.end() ? 0 : a->second;
            if (detenues <= tenues) continue;
            // A slow reader whose socket takes nothing is not idle while its peer acknowledges.
            if (c.phase == Connexion::Phase::ecriture || c.phase == Connexion::Phase::acquittement)
                noter_acquittement(c, maintenant);
            const auto o = conduites_.find(c.adresse);
            const Rang rang{detenues,
                            o == conduites_.end() ? 0
                                                  : o->second.improductives_nettes(
                                                        maintenant, parametres_.fenetre_improductives),
                            en_travail(c) ? Horloge::duration::zero() : maintenant - c.progres, id};
            if (!victime || avant(rang, *victime)) victime = rang;
        }
        if (!victime) return false;
        fermer(victime->id, false);
        return true;
    }

    void lire(std::uint64_t id, Connexion& c) {
        std::array<char, limites_http::TAILLE_LECTURE> tampon{};
        for (std::size_t lus = 0; lus < limites_http::LECTURE_MAX_PAR_TOUR;) {
            const ssize_t n = ::recv(c.fd, tampon.data(), tampon.size(), 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                return fermer(id, false);
            }
            if (n > 0) c.progres = Horloge::now();
            const auto etat = n == 0 ? c.lecteur.terminer()
                                     : c.lecteur.recevoir({tampon.data(), static_cast<std::size_t>(n)});
            if (etat == LecteurRequete::Etat::abandon) return fermer(id, false);
            if (etat == LecteurRequete::Etat::complete) return soumettre(id, c);
            if (etat == LecteurRequete::Etat::refus)
                return repondre(id, c, reponse_erreur(400, TEXTE_CADRAGE_AMBIGU));
            if (etat == LecteurRequete::Etat::tete_lue) {
                if (!decider_corps(id, c)) return;
            }
            lus += static_cast<std::size_t>(n);
        }
    }

    /// The head is read: the body is read only when the route uses it, only up to what the route
    /// takes, and past what it takes from anyone only once the bearer token is known valid. True
    /// when the connection goes on reading.
    bool decider_corps(std::uint64_t id, Connexion& c) {
        switch (planifier_corps(routes_.get(), c.lecteur.tete())) {
            case SuiteCorps::aucun:
                c.corps_non_lu = c.lecteur.tete().longueur > 0;
                c.lecteur.sans_corps();
                soumettre(id, c);
                return false;
            case SuiteCorps::trop_grand:
                c.corps_non_lu = true;
                repondre(id, c, reponse_trop_grand(c.lecteur.tete()));
                return false;
            case SuiteCorps::verifier_porteur: {
                // One large body at a time per session: asked before a worker checks the token.
                if (gros_corps_en_cours(c.lecteur.tete().jeton_porteur)) {
                    c.corps_non_lu = true;
                    repondre(id, c, reponse_gros_corps_en_cours());
                    return false;
                }
                RequeteWifi tete = c.lecteur.tete();
                tete.adresse_pair = texte_adresse(c.adresse);
                confier(id, c, Connexion::Phase::verification, std::move(tete), true);
                return false;
            }
            case SuiteCorps::lire:
                break;
        }
        c.corps_anonyme = true;
        c.debut_corps = Horloge::now();
        c.echeance = c.debut_corps + parametres_.delais.corps_anonyme;
        if (c.lecteur.lire_corps() == LecteurRequete::Etat::complete) {
            soumettre(id, c);
            return false;
        }
        return true;
    }

    /// The route's 413, with what it takes.
    ReponseWifi reponse_trop_grand(const RequeteWifi& tete) const {
        const RouteEnregistree* r = routes_ ? routes_->trouver(tete.methode, tete.chemin_requete) : nullptr;
        return reponse_corps_trop_grand(r ? r->options : OptionsRoute{});
    }

    bool gros_corps_en_cours(const std::string& jeton) const {
        const auto it = gros_corps_.find(jeton);
        return it != gros_corps_.end() && it->second >= limites_http::GROS_CORPS_PAR_SESSION;
    }

    /// 429: the device sends it again once its other large body is through.
    static ReponseWifi reponse_gros_corps_en_cours() {
        ReponseWifi r = reponse_erreur(
            429, "Un autre envoi volumineux de cette session est en cours : réessayez dans un instant.");
        r.reessayer_apres_s = 1;
        return r;
    }

    void soumettre(std::uint64_t id, Connexion& c) {
        conduites_[c.adresse].noter_aboutie(Horloge::now(), parametres_.fenetre_improductives);
        // The host's card, asked by every device that looks for a host: answered from the copy the
        // state publishes, never waiting for a worker or the lock.
        const RequeteWifi& tete = c.lecteur.tete();
        if (tete.methode == "GET" && tete.chemin_requete == CHEMIN_INFO && contexte_->wifi.etat_hote) {
            const auto infos = lire_decouverte(*contexte_->wifi.etat_hote);
            if (!infos->info.empty()) return repondre(id, c, reponse_http(200, TYPE_JSON, infos->info));
        }
        RequeteWifi requete = c.lecteur.prendre();
        requete.adresse_pair = texte_adresse(c.adresse);
        // A guess that the counts refuse whatever it holds: answered here, never queued for a worker.
        if (auto refus = refuser_sans_travailleur(requete, *contexte_))
            return repondre(id, c, std::move(*refus));
        confier(id, c, Connexion::Phase::traitement, std::move(requete), false);
    }

    void confier(std::uint64_t id, Connexion& c, Connexion::Phase phase, RequeteWifi requete,
                 bool verification) {
        // Out of the waiting set until its reply is ready: its further bytes are not read, and a peer
        // that hangs up meanwhile cannot make the loop spin on an event nobody handles.
        inscrire(id, c, 0);
        c.phase = phase;
        ++en_service_;
        {
            std::lock_guard garde(atelier_->verrou);
            atelier_->a_faire[c.adresse].push_back(Travail{id, c.adresse, std::move(requete), verification});
        }
        atelier_->signal.notify_one();
    }

    /// The bearer token was valid: the body is read now, under its own deadline, holding the
    /// session's large-body place until the connection closes.
    void reprendre_corps(std::uint64_t id, Connexion& c) {
        const std::string& jeton = c.lecteur.tete().jeton_porteur;
        if (gros_corps_en_cours(jeton)) {  // another connection of the session got there first
            c.corps_non_lu = true;
            return repondre(id, c, reponse_gros_corps_en_cours());
        }
        ++gros_corps_[jeton];
        c.jeton_gros_corps = jeton;
        c.phase = Connexion::Phase::lecture;
        c.echeance = Horloge::now() + parametres_.delais.corps;
        if (c.lecteur.lire_corps() == LecteurRequete::Etat::complete) return soumettre(id, c);
        if (!inscrire(id, c, EPOLLIN | EPOLLRDHUP)) fermer(id, false);
    }

    void recevoir_reponses() {
        std::uint64_t compte = 0;
        [[maybe_unused]] const auto lu = ::read(atelier_->reveil, &compte, sizeof compte);
        std::deque<Fait> faits;
        {
            std::lock_guard garde(atelier_->verrou);
            faits.swap(atelier_->faits);
        }
        for (auto& fait : faits) {
            const auto it = connexions_.find(fait.id);
            if (it == connexions_.end()) continue;
            --en_service_;
            if (fait.suite_corps) {
                reprendre_corps(fait.id, it->second);
            } else {
                // A refused bearer check: the body waiting behind the head is never read.
                if (it->second.phase == Connexion::Phase::verification) it->second.corps_non_lu = true;
                repondre(fait.id, it->second, std::move(fait.reponse));
            }
        }
    }

    /// Writes `reponse`, waits for the peer to acknowledge it, then closes.
    void repondre(std::uint64_t id, Connexion& c, ReponseWifi reponse) {
        c.phase = Connexion::Phase::ecriture;
        c.reponse = std::move(reponse);
        c.tete = tete_reponse_http(c.reponse);
        const auto maintenant = Horloge::now();
        const std::uint64_t taille = c.tete.size() + (c.reponse.sans_corps ? 0 : c.reponse.taille_corps());
        const std::uint64_t debit = std::max<std::uint64_t>(parametres_.debit_min_ecriture, 1);
        c.fin_ecriture = maintenant + parametres_.delai_ecriture +
                         std::chrono::milliseconds(taille / debit * 1000 + taille % debit * 1000 / debit);
        c.echeance = maintenant + parametres_.delai_ecriture;
        c.debut_reponse = maintenant;
        if (epingler(c)) {
            borner_epinglees(maintenant);
            if (!connexions_.contains(id)) return;
        }
        ecrire(id, c);
        if (!connexions_.contains(id) || c.phase != Connexion::Phase::ecriture) return;
        if (!inscrire(id, c, EPOLLOUT)) fermer(id, false);
    }

    /// Puts the connection in the waiting set for `evenements`, or out of it for none; false when
    /// the system refuses. Closing a connection takes it out of the set by itself.
    bool inscrire(std::uint64_t id, Connexion& c, std::uint32_t evenements) {
        if (c.inscrite == evenements) return true;
        epoll_event e{};
        e.events = evenements;
        e.data.u64 = id;
        const int operation = evenements == 0   ? EPOLL_CTL_DEL
                              : c.inscrite == 0 ? EPOLL_CTL_ADD
                                                : EPOLL_CTL_MOD;
        if (::epoll_ctl(epoll_, operation, c.fd, &e) != 0 && evenements != 0) return false;
        c.inscrite = evenements;
        return true;
    }

    void ecrire(std::uint64_t id, Connexion& c) {
        const bool sans_corps = c.reponse.sans_corps;
        const std::string_view corps = sans_corps ? std::string_view{} : std::string_view(c.reponse.corps);
        const std::string_view suite =
            sans_corps || !c.reponse.suite ? std::string_view{} : std::string_view(*c.reponse.suite);
        const FinSnapshot* fin = sans_corps ? nullptr : c.reponse.fin_snapshot.get();
        // A snapshot's end goes out from its generation's copy while one is held (looked up at each
        // write, never kept: it may go between two), else from the rows, gathered into each write.
        const auto copie = fin ? fin->copie() : nullptr;
        const CorpsFichier* fichier = sans_corps                ? nullptr
                                      : c.reponse.suite_fichier ? c.reponse.suite_fichier.get()
                                                                : copie.get();
        const FinSnapshot* lignes = fichier ? nullptr : fin;
        // From a memory file, the shared bytes go out without being copied (sendfile).
        const std::array<std::string_view, 3> morceaux{c.tete, corps, fichier ? std::string_view{} : suite};
        const std::size_t en_memoire = c.tete.size() + corps.size() + (fichier ? 0 : suite.size());
        const std::size_t total =
            en_memoire + (fichier ? fichier->taille() : 0) + (lignes ? lignes->taille() : 0);
        while (c.envoye < total) {
            ssize_t n = 0;
            if (c.envoye < en_memoire || lignes) {
                std::array<iovec, MORCEAUX_PAR_ENVOI> vecteurs{};
                std::size_t nombre = 0;
                std::size_t octets = 0;
                std::size_t deja = c.envoye;
                for (const auto m : morceaux) {
                    if (deja >= m.size()) {
                        deja -= m.size();
                        continue;
                    }
                    vecteurs[nombre++] = iovec{const_cast<char*>(m.data() + deja), m.size() - deja};
                    octets += m.size() - deja;
                    deja = 0;
                }
                if (lignes && octets < OCTETS_PAR_ENVOI) {
                    if (c.curseur_perime) {
                        c.curseur = lignes->position_a(std::max(c.envoye, en_memoire) - en_memoire);
                        c.curseur_perime = false;
                    }
                    std::array<std::string_view, MORCEAUX_PAR_ENVOI> pieces{};
                    const std::size_t k =
                        lignes->morceaux(c.curseur, std::span(pieces).first(MORCEAUX_PAR_ENVOI - nombre),
                                         OCTETS_PAR_ENVOI - octets);
                    for (std::size_t i = 0; i < k; ++i)
                        vecteurs[nombre++] = iovec{const_cast<char*>(pieces[i].data()), pieces[i].size()};
                }
                msghdr message{};
                message.msg_iov = vecteurs.data();
                message.msg_iovlen = nombre;
                // MSG_NOSIGNAL: a peer gone away must give EPIPE, not kill the process with SIGPIPE.
                // MSG_MORE: the file's bytes follow at once, in the same segments.
                n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL | (fichier ? MSG_MORE : 0));
                const std::size_t apres = c.envoye + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
                if (lignes && apres > en_memoire) {
                    const std::size_t des_lignes = apres - std::max(c.envoye, en_memoire);
                    lignes->avancer(c.curseur, des_lignes);
                    // Read by many, the generation is worth a copy that goes out without copying.
                    if (lignes->compter_envoi(des_lignes)) copier_fin_snapshot(c.reponse.fin_snapshot);
                }
            } else {
                auto decalage = static_cast<off_t>(c.envoye - en_memoire);
                n = ::sendfile(c.fd, fichier->fd(), &decalage, total - c.envoye);
                if (fin) c.curseur_perime = true;
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    // The socket is full: from here on, only what the peer acknowledges is progress.
                    if (const auto a = octets_acquittes(c)) c.acquittes = *a;
                    return;
                }
                return fermer(id, false);
            }
            if (n == 0) return fermer(id, false);  // the file ended early: never
            c.envoye += static_cast<std::size_t>(n);
            c.progres = Horloge::now();
            c.echeance = std::min(c.progres + parametres_.delai_ecriture, c.fin_ecriture);
        }
        if (c.corps_non_lu) return vidanger(id, c);
        attendre_acquittement(id, c);
    }

    /// The whole reply is in the socket: the end of the stream follows it at once, so the peer
    /// knows it has everything, and the connection is kept until the peer has acknowledged it all.
    /// The reply's bytes are let go now: the socket holds what it still has to send.
    void attendre_acquittement(std::uint64_t id, Connexion& c) {
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Connexion::Phase::acquittement;
        // The body is read and answered: the session may send its next large one.
        lacher_gros_corps(c);
        desepingler(c);
        c.reponse = {};
        c.tete.clear();
        c.tete.shrink_to_fit();
        if (acquittement_fini(c)) return fermer(id, true);
        if (!inscrire(id, c, EPOLLIN | EPOLLRDHUP)) fermer(id, false);
    }

    /// Bytes or the end of the stream from a peer whose reply is being acknowledged: what it sends
    /// is thrown away (never left unread, which would turn the close into a reset that could destroy
    /// the reply before the peer reads it); once it closed its side, the sweep looks at it instead.
    void recevoir_pendant_acquittement(std::uint64_t id, Connexion& c) {
        std::array<char, limites_http::TAILLE_LECTURE> tampon{};
        for (std::size_t jetes = 0; jetes < VIDANGE_MAX;) {
            const ssize_t n = ::recv(c.fd, tampon.data(), tampon.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                c.fin_pair_lue = true;
                break;
            }
            jetes += static_cast<std::size_t>(n);
        }
        if (acquittement_fini(c)) return fermer(id, true);
        if (c.fin_pair_lue) inscrire(id, c, 0);
    }

    /// The peer acknowledged every byte of the reply and the end of the stream (or the connection
    /// is over, reset by the peer): nothing is left for the kernel to send.
    static bool acquittement_fini(const Connexion& c) {
        // Bytes not yet acknowledged, the end of the stream counting as one: the cheap look first.
        int en_attente = 0;
        if (::ioctl(c.fd, SIOCOUTQ, &en_attente) == 0 && en_attente == 0) return true;
        // A reset by the peer leaves the count as it was; the state says the connection is over.
        tcp_info info{};
        socklen_t taille = sizeof info;
        if (::getsockopt(c.fd, IPPROTO_TCP, TCP_INFO, &info, &taille) != 0) return true;
        return info.tcpi_state == TCP_FIN_WAIT2 || info.tcpi_state == TCP_TIME_WAIT ||
               info.tcpi_state == TCP_CLOSE;
    }

    /// Closes the connections of `adresse` (of every address when none) whose reply is wholly
    /// acknowledged and that only wait for the sweep to notice it.
    void liberer_acquittees(std::optional<in_addr_t> adresse) {
        std::vector<std::uint64_t> finies;
        for (const auto& [id, c] : connexions_)
            if (c.phase == Connexion::Phase::acquittement && (!adresse || c.adresse == *adresse) &&
                acquittement_fini(c))
                finies.push_back(id);
        for (const auto id : finies) fermer(id, true);
    }

    // ---- Generations held by slow replies ------------------------------------------------------

    /// Counts the generation of the owner's data whose rows the reply of `c` sends. True when no
    /// other reply held it: what is held may have grown.
    bool epingler(Connexion& c) {
        const auto& fin = c.reponse.fin_snapshot;
        if (!fin || c.reponse.sans_corps) return false;
        c.epinglee = true;
        auto [it, nouvelle] = epinglees_.try_emplace(fin->generation());
        ++it->second.porteurs;
        if (nouvelle) it->second.fin = fin;
        return nouvelle;
    }

    void desepingler(Connexion& c) {
        if (!c.epinglee) return;
        c.epinglee = false;
        const auto it = epinglees_.find(c.reponse.fin_snapshot->generation());
        if (it == epinglees_.end() || --it->second.porteurs > 0) return;
        epinglees_.erase(it);
    }

    /// Behind the pace every reply is granted: fewer bytes acknowledged than DEBIT_MIN_ECRITURE
    /// bytes a second since the reply's first DELAI_ECRITURE. A reply that keeps that pace ends
    /// within its whole time, and is never cut for memory before it.
    bool en_retard(const Connexion& c, Horloge::time_point maintenant) const {
        const auto passe = maintenant - c.debut_reponse - parametres_.delai_ecriture;
        if (passe <= Horloge::duration::zero()) return false;
        const auto du = static_cast<std::size_t>(std::chrono::duration<double>(passe).count() *
                                                 static_cast<double>(parametres_.debit_min_ecriture));
        return octets_acquittes(c).value_or(c.acquittes) < du;
    }

    /// What superseded generations held by replies keep beyond the current data: each one's index,
    /// and the rows changes let go since (each counted once, see octets_lignes_epinglees). Past
    /// `epinglees_max`, the replies of one generation are cut, all of them, to free what it alone
    /// holds: only a generation whose every reply is behind the pace they are granted, the one
    /// holding the most first, then the one whose best reply acknowledges the least. A reply at an
    /// honest pace is never cut for this, and the newest generation is never superseded.
    void borner_epinglees(Horloge::time_point maintenant) {
        const std::uint64_t courante = derniere_generation();
        for (;;) {
            std::vector<std::uint64_t> generations;
            generations.reserve(epinglees_.size());
            for (const auto& [g, e] : epinglees_) generations.push_back(g);
            oublier_lignes_lachees_avant(generations.empty() ? courante : generations.front());
            if (generations.empty()) {
                g_octets_epingles = 0;
                return;
            }
            const auto lignes = octets_lignes_epinglees(generations);
            std::size_t total = lignes.total;
            for (const auto& [g, e] : epinglees_)
                if (g < courante) total += e.fin->octets_propres();
            g_octets_epingles = total;
            if (total <= parametres_.epinglees_max) return;

            struct Candidate {
                std::size_t octets = 0;  ///< freed with its replies
                double debit = 0;        ///< its best reply's, bytes a second
                bool coupable = true;
            };
            std::map<std::uint64_t, Candidate> candidates;
            for (std::size_t i = 0; i < generations.size(); ++i)
                if (generations[i] < courante)
                    candidates[generations[i]].octets =
                        lignes.propres[i] + epinglees_.at(generations[i]).fin->octets_propres();
            for (const auto& [id, c] : connexions_) {
                if (!c.epinglee) continue;
                const auto it = candidates.find(c.reponse.fin_snapshot->generation());
                if (it == candidates.end()) continue;
                if (!en_retard(c, maintenant)) {
                    it->second.coupable = false;
                    continue;
                }
                const double duree =
                    std::max(1.0, std::chrono::duration<double>(maintenant - c.debut_reponse).count());
                it->second.debit = std::max(
                    it->second.debit, static_cast<double>(octets_acquittes(c).value_or(c.acquittes)) / duree);
            }
            std::optional<std::uint64_t> victime;
            for (const auto& [g, candidate] : candidates) {
                if (!candidate.coupable) continue;
                if (victime) {
                    const Candidate& v = candidates.at(*victime);
                    if (candidate.octets < v.octets ||
                        (candidate.octets == v.octets && candidate.debit >= v.debit))
                        continue;
                }
                victime = g;
            }
            if (!victime) return;  // only replies at an honest pace hold the rest
            std::vector<std::uint64_t> coupees;
            for (const auto& [id, c] : connexions_)
                if (c.epinglee && c.reponse.fin_snapshot->generation() == *victime) coupees.push_back(id);
            for (const auto id : coupees) fermer(id, false);
        }
    }

    /// The reply is out; the body nobody read is left where it is. What fits in one read is thrown
    /// away now (an honest device's few bytes); then the connection waits, unread, for the peer to
    /// close or for DELAI_VIDANGE: a peer pushing megabytes is held back by its own full window, at no
    /// cost here, instead of starting over at once.
    void vidanger(std::uint64_t id, Connexion& c) {
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Connexion::Phase::vidange;
        c.echeance = Horloge::now() + DELAI_VIDANGE;
        desepingler(c);
        c.reponse = {};
        c.tete.clear();
        std::array<char, limites_http::TAILLE_LECTURE> tampon{};
        for (std::size_t jetes = 0; jetes < VIDANGE_MAX;) {
            const ssize_t n = ::recv(c.fd, tampon.data(), tampon.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) return fermer(id, false);
            jetes += static_cast<std::size_t>(n);
        }
        if (!inscrire(id, c, EPOLLRDHUP)) fermer(id, false);
    }

    /// A body anyone may send that arrives below the minimum rate, once the grace has passed.
    bool trop_lent(const Connexion& c, Horloge::time_point maintenant) const {
        if (!c.corps_anonyme || c.phase != Connexion::Phase::lecture ||
            c.lecteur.etat() != LecteurRequete::Etat::corps)
            return false;
        const auto passe = maintenant - c.debut_corps - parametres_.delais.grace;
        if (passe <= Horloge::duration::zero()) return false;
        const auto du = static_cast<std::uint64_t>(std::chrono::duration<double>(passe).count() *
                                                   static_cast<double>(parametres_.delais.debit_min));
        return c.lecteur.tete().corps.size() < std::min(du, c.lecteur.tete().longueur);
    }

    void balayer(Horloge::time_point maintenant) {
        std::vector<std::uint64_t> lentes;
        for (const auto& [id, c] : connexions_)
            if (trop_lent(c, maintenant)) lentes.push_back(id);
        for (const auto id : lentes) fermer(id, false);
        std::erase_if(conduites_, [&](const auto& o) {
            return o.second.oubliable(maintenant, parametres_.fenetre_improductives) &&
                   !par_adresse_.contains(o.first);
        });
        // The kernel tells no one when the peer acknowledges the end of a reply: looked at here.
        liberer_acquittees(std::nullopt);
        // Changes let rows go between replies: what slow replies hold grows without a new one.
        borner_epinglees(maintenant);
        std::vector<std::uint64_t> echues;
        for (const auto& [id, c] : connexions_)
            if (!en_travail(c) && maintenant >= c.echeance) echues.push_back(id);
        for (const auto id : echues) {
            Connexion& c = connexions_.at(id);
            // A reply whose peer still acknowledges bytes goes on, within its whole time.
            if ((c.phase == Connexion::Phase::ecriture || c.phase == Connexion::Phase::acquittement) &&
                maintenant < c.fin_ecriture && noter_acquittement(c, maintenant))
                continue;
            // A body that stops arriving goes on with what arrived; a head never does.
            if (c.phase == Connexion::Phase::lecture &&
                c.lecteur.terminer() == LecteurRequete::Etat::complete)
                soumettre(id, c);
            else
                fermer(id, false);
        }
    }

    /// Bytes of the reply the peer has acknowledged: what the socket took, less what it still holds
    /// unacknowledged (SIOCOUTQ). Nothing when the system does not say.
    static std::optional<std::size_t> octets_acquittes(const Connexion& c) {
        int non_acquittes = 0;
        if (::ioctl(c.fd, SIOCOUTQ, &non_acquittes) != 0 || non_acquittes < 0) return std::nullopt;
        const auto en_attente = static_cast<std::size_t>(non_acquittes);
        return c.envoye > en_attente ? c.envoye - en_attente : 0;
    }

    /// The peer acknowledged bytes of the reply since the last look: that is progress, as much as
    /// bytes the socket takes. The socket takes none while its buffer is full, for as long as the
    /// peer needs to read a third of it, however steadily it reads; what the peer acknowledged
    /// tells a slow reader from one that stopped.
    bool noter_acquittement(Connexion& c, Horloge::time_point maintenant) {
        const auto acquittes = octets_acquittes(c);
        if (!acquittes || *acquittes <= c.acquittes) return false;
        c.acquittes = *acquittes;
        c.progres = maintenant;
        c.echeance = std::min(maintenant + parametres_.delai_ecriture, c.fin_ecriture);
        return true;
    }

    /// `propre`: a whole reply the peer acknowledged; its unread bytes are discarded first, so the
    /// close does not turn into a reset that could destroy the reply before the peer reads it.
    /// Otherwise a reply cut short (at a deadline, for room, for the memory its generation holds) is
    /// reset: closed gently,
    /// the kernel would go on sending what its socket holds, at the reader's pace, long after the
    /// reply's time.
    void fermer(std::uint64_t id, bool propre) {
        const auto it = connexions_.find(id);
        if (it == connexions_.end()) return;
        Connexion& c = it->second;
        if (propre && !c.fin_pair_lue) {
            std::array<char, 4096> poubelle{};
            for (int i = 0; i < 64; ++i)
                if (::recv(c.fd, poubelle.data(), poubelle.size(), MSG_DONTWAIT) <= 0) break;
        } else if (c.phase == Connexion::Phase::ecriture || c.phase == Connexion::Phase::acquittement ||
                   c.phase == Connexion::Phase::vidange) {
            const linger reinitialiser{1, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reinitialiser, sizeof reinitialiser);
        }
        desepingler(c);
        ::close(c.fd);
        if (c.phase == Connexion::Phase::lecture)
            conduites_[c.adresse].noter_improductive(Horloge::now(), parametres_.fenetre_improductives);
        lacher_gros_corps(c);
        if (en_travail(c)) --en_service_;
        if (const auto a = par_adresse_.find(c.adresse); a != par_adresse_.end() && --a->second == 0)
            par_adresse_.erase(a);
        connexions_.erase(it);
        --g_connexions;
    }

    void lacher_gros_corps(Connexion& c) {
        if (c.jeton_gros_corps.empty()) return;
        if (const auto g = gros_corps_.find(c.jeton_gros_corps); g != gros_corps_.end() && --g->second == 0)
            gros_corps_.erase(g);
        c.jeton_gros_corps.clear();
    }

    /// With a worker: out of the waiting set, no deadline of the loop's.
    static bool en_travail(const Connexion& c) {
        return c.phase == Connexion::Phase::traitement || c.phase == Connexion::Phase::verification;
    }

    int ecoute_;
    int epoll_;
    std::shared_ptr<const ContexteHttp> contexte_;
    std::shared_ptr<const TableRoutes> routes_;
    std::shared_ptr<Atelier> atelier_;
    std::vector<std::thread> travailleurs_;
    std::shared_ptr<std::atomic<bool>> actif_;
    std::optional<PresenceFilHote> presence_;
    ParametresConnexions parametres_;
    /// In age order (ids rise), for eviction.
    std::map<std::uint64_t, Connexion> connexions_;
    std::unordered_map<in_addr_t, std::size_t> par_adresse_;
    std::unordered_map<in_addr_t, Conduite> conduites_;
    /// Session tokens with a large body being sent, and how many.
    std::unordered_map<std::string, std::size_t> gros_corps_;
    /// The generations of the owner's data that replies send rows of, and how many replies each.
    struct Epinglee {
        FinSnapshotPartagee fin;
        std::size_t porteurs = 0;
    };
    std::map<std::uint64_t, Epinglee> epinglees_;
    std::uint64_t prochain_id_ = 2;
    std::size_t en_service_ = 0;  ///< connections whose request is with a worker
    bool pause_acceptation_ = false;
    Horloge::time_point reprise_acceptation_;
};

}  // namespace

std::size_t connexions_ouvertes() { return g_connexions.load(); }

std::size_t octets_epingles() { return g_octets_epingles.load(); }

std::expected<void, std::string> lancer_connexions_wifi(int ecoute,
                                                        std::shared_ptr<const ContexteHttp> contexte,
                                                        std::shared_ptr<std::atomic<bool>> actif,
                                                        PresenceFilHote presence,
                                                        ParametresConnexions parametres) {
    auto atelier = std::make_shared<Atelier>();
    atelier->fils = std::max<std::size_t>(parametres.fils_travail, 1);
    const auto echec = [](int erreur) {
        return std::unexpected("Impossible de démarrer le serveur Wi-Fi local : " +
                               plateforme::texte_erreur_os(erreur));
    };
    atelier->reveil = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (atelier->reveil < 0) return echec(errno);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) return echec(errno);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = ID_ECOUTE;
    int erreur = ::epoll_ctl(epoll, EPOLL_CTL_ADD, ecoute, &e) == 0 ? 0 : errno;
    e.data.u64 = ID_REVEIL;
    if (erreur == 0 && ::epoll_ctl(epoll, EPOLL_CTL_ADD, atelier->reveil, &e) != 0) erreur = errno;
    if (erreur != 0) {
        ::close(epoll);
        return echec(erreur);
    }

    // Accepted connections take the listener's send buffer: a bounded one, asked once here.
    if (parametres.tampon_envoi > 0)
        ::setsockopt(ecoute, SOL_SOCKET, SO_SNDBUF, &parametres.tampon_envoi, sizeof parametres.tampon_envoi);

    std::vector<std::thread> travailleurs;
    try {
        for (std::size_t i = 0; i < std::max<std::size_t>(parametres.fils_travail, 1); ++i)
            travailleurs.emplace_back(fil_travail, atelier, contexte);
        // Joined last (threads are joined in order): it ends only once no worker may hand it more.
        travailleurs.emplace_back(fil_confirmation, atelier, contexte);
    } catch (const std::system_error& e) {
        arreter_atelier(*atelier, travailleurs);
        ::close(epoll);
        return echec(e.code().value());
    }
    auto boucle = std::make_shared<Boucle>(ecoute, epoll, atelier, std::move(travailleurs), std::move(actif),
                                           std::move(presence), parametres, contexte);
    try {
        std::thread([boucle] {
            // sendfile takes no MSG_NOSIGNAL: a reader that hangs up in the middle of the shared bytes
            // raised SIGPIPE, whose default ends the whole process (the owner's application with
            // it). Blocked on this thread, which alone writes to the sockets, the write gets EPIPE
            // and only that connection ends.
            sigset_t signaux;
            sigemptyset(&signaux);
            sigaddset(&signaux, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &signaux, nullptr);
            boucle->executer();
        }).detach();
    } catch (const std::system_error& e) {
        boucle->arreter_travailleurs();
        return echec(e.code().value());
    }
    return {};
}

}  // namespace zorvel
