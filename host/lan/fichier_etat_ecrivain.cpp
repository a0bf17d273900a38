#include "lan/fichier_etat_ecrivain.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "json/champs.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/fichier_etat_contenu.hpp"
#include "lan/fichier_etat_disque.hpp"
#include "platform/plateforme.hpp"

namespace zorvel {

using nlohmann::json;
namespace fs = std::filesystem;

namespace etat_wifi {
namespace {

/// The journal is folded into the file once it is larger than the file, and never before it holds
/// this much: a small file is not rewritten every few changes, and a start replays it in a fraction
/// of a second.
constexpr std::uint64_t JOURNAL_MIN_AVANT_REECRITURE = 8u << 20;
/// With the pending log empty (just after the owner's pull), the whole state holds no record and
/// costs little to build under the lock and to write: the journal is folded then as soon as it holds
/// this much, so that folds land there and not in the middle of the devices' writes.
constexpr std::uint64_t JOURNAL_MIN_SANS_ATTENTE = 256u << 10;

/// Numbers of changes never reused in the process, not even by a copy of the state that was dropped
/// after recording one, and never below what the file read back holds.
std::uint64_t prochaine_sequence(EtatHoteWifi& etat) {
    static std::atomic<std::uint64_t> derniere{0};
    std::uint64_t vue = derniere.load();
    std::uint64_t suivante = 0;
    do {
        suivante = std::max(vue, etat.sequence_etat) + 1;
    } while (!derniere.compare_exchange_weak(vue, suivante));
    etat.sequence_etat = suivante;
    return suivante;
}

/// The one writer of state files in the process. Lock order: the state lock (when held) before
/// `ecriture_` before `file_`; `file_` is held only for a few moves, never across a write.
///
/// A failed write fails its change and every change recorded after it until the state is rebuilt
/// from the disk (`retablir`, under the state lock): those were made on top of the lost one, in
/// memory, and must not reach the disk without it.
class EcrivainEtat {
public:
    /// Under the state lock: queues `ligne`, or the whole state (`complet()`) when there is no line
    /// or the file needs it.
    /// `sans_attente`: the state's pending log is empty (JOURNAL_MIN_SANS_ATTENTE).
    template <class Complet>
    TicketEtatWifi programmer(const fs::path& chemin, std::optional<std::string> ligne, bool sans_attente,
                              Complet&& complet) {
        std::lock_guard garde(file_);
        auto& f = fichiers_[chemin];
        const std::uint64_t seuil =
            sans_attente ? JOURNAL_MIN_SANS_ATTENTE : std::max(JOURNAL_MIN_AVANT_REECRITURE, f.taille_base);
        const bool entier =
            !ligne || !f.ecrit_entier || f.en_echec || f.octets_journal + ligne->size() > seuil;
        if (!entier) {
            f.octets_journal += ligne->size();
            return mettre_en_file(chemin, false, std::move(*ligne));
        }
        std::string contenu = std::forward<Complet>(complet)();
        f = Fichier{.ecrit_entier = true, .taille_base = contenu.size()};
        return mettre_en_file(chemin, true, std::move(contenu));
    }

    bool attendre(TicketEtatWifi ticket) {
        std::lock_guard ecriture(ecriture_);
        // Entries are taken and written only under `ecriture_`, and `dernier_ecrit_` is raised before
        // it is released: so either a writer already covered `ticket`, or its entry is still queued.
        if (dernier_ecrit_ < ticket) ecrire_lot();
        return !echecs_.erase(ticket);
    }

    /// Under the state lock: true once when a write failed since the last rebuild; the next
    /// changes are then written normally, each file rewritten whole first.
    bool retablir() {
        std::lock_guard garde(file_);
        if (epoque_en_echec_ < epoque_) return false;
        ++epoque_;
        for (auto& [chemin, f] : fichiers_) f.en_echec = true;
        return true;
    }

    std::string derniere_erreur() {
        std::lock_guard garde(file_);
        return plateforme::texte_erreur_os(derniere_erreur_);
    }

private:
    struct Entree {
        TicketEtatWifi ticket;
        fs::path chemin;
        bool entier;
        std::string octets;
        std::uint64_t epoque;
    };
    struct Fichier {
        bool ecrit_entier = false;  ///< a whole write was queued by this process
        bool en_echec =
            false;  ///< a write failed since (the journal may hold a partial line), or the file went
        std::uint64_t octets_journal = 0;
        std::uint64_t taille_base = 0;
    };

    TicketEtatWifi mettre_en_file(const fs::path& chemin, bool entier, std::string octets) {
        const TicketEtatWifi ticket = ++dernier_ticket_;
        en_attente_.push_back(Entree{ticket, chemin, entier, std::move(octets), epoque_});
        return ticket;
    }

    /// Writes everything queued, in ticket order: per file, the newest whole state queued and the
    /// lines queued after it, appended in one write and one fdatasync.
    void ecrire_lot() {
        std::vector<Entree> lot;
        std::uint64_t epoque_en_echec = 0;
        {
            std::lock_guard garde(file_);
            lot.swap(en_attente_);
            epoque_en_echec = epoque_en_echec_;
        }
        int erreur = 0;
        const auto echouer = [&](TicketEtatWifi ticket, std::uint64_t epoque, int code) {
            echecs_.insert(ticket);
            epoque_en_echec = std::max(epoque_en_echec, epoque);
            if (code != 0) erreur = code;
        };
        std::map<fs::path, std::size_t> dernier_entier;
        for (std::size_t i = 0; i < lot.size(); ++i)
            if (lot[i].entier) dernier_entier[lot[i].chemin] = i;

        std::set<fs::path> a_reecrire;
        struct Lignes {
            std::string texte;
            std::vector<TicketEtatWifi> tickets;
            std::uint64_t epoque = 0;
        };
        std::map<fs::path, Lignes> lignes;
        std::vector<std::pair<TicketEtatWifi, const Entree*>> couverts;  // folded into a later whole write
        for (std::size_t i = 0; i < lot.size(); ++i) {
            const auto& e = lot[i];
            if (e.epoque <= epoque_en_echec && epoque_en_echec != 0) {
                echouer(e.ticket, e.epoque, 0);  // made on top of a change that could not be saved
                continue;
            }
            const auto dernier = dernier_entier.find(e.chemin);
            if (dernier != dernier_entier.end() && i < dernier->second) {
                couverts.emplace_back(e.ticket, &e);
                continue;
            }
            if (e.entier) {
                lignes.erase(e.chemin);
                if (const int code = ecrire_etat_entier(e.chemin, e.octets); code == 0) {
                    casses_.erase(e.chemin);
                } else {
                    casses_.insert(e.chemin);
                    echouer(e.ticket, e.epoque, code);
                }
            } else {
                auto& l = lignes[e.chemin];
                l.texte += e.octets;
                l.tickets.push_back(e.ticket);
                l.epoque = std::max(l.epoque, e.epoque);
            }
        }
        for (auto& [chemin, l] : lignes) {
            // A file removed behind the host's back: the journal alone would lose what it held, so
            // the next change rewrites it whole.
            if (!fs::exists(chemin)) a_reecrire.insert(chemin);
            // After a failed append the journal may end with part of a line, which ends the journal
            // at read-back: nothing more is appended behind it until a whole write replaces both.
            const int code = casses_.contains(chemin) ? EIO : ajouter_au_journal(chemin, l.texte);
            if (code != 0) {
                casses_.insert(chemin);
                for (const auto t : l.tickets) echouer(t, l.epoque, code);
            }
        }
        for (const auto& [ticket, e] : couverts)
            if (casses_.contains(e->chemin)) echouer(ticket, e->epoque, 0);
        a_reecrire.insert(casses_.begin(), casses_.end());
        {
            std::lock_guard garde(file_);
            for (const auto& chemin : a_reecrire) fichiers_[chemin].en_echec = true;
            epoque_en_echec_ = std::max(epoque_en_echec_, epoque_en_echec);
            if (erreur != 0) derniere_erreur_ = erreur;
        }
        if (!lot.empty()) dernier_ecrit_ = lot.back().ticket;
        // Tickets nobody waits for any more are forgotten.
        while (echecs_.size() > 10'000) echecs_.erase(echecs_.begin());
    }

    std::mutex ecriture_;  ///< held for a whole batch of writes, fsyncs included
    std::mutex file_;      ///< guards the queue, the ticket counter, the epochs and the files' accounts
    std::vector<Entree> en_attente_;
    std::map<fs::path, Fichier> fichiers_;
    TicketEtatWifi dernier_ticket_ = 0;
    TicketEtatWifi dernier_ecrit_ = 0;
    std::set<TicketEtatWifi> echecs_;    ///< failed tickets not yet waited for (under `ecriture_`)
    std::set<fs::path> casses_;          ///< files whose last write failed (under `ecriture_`)
    std::uint64_t epoque_ = 1;           ///< rebuilds so far, plus one
    std::uint64_t epoque_en_echec_ = 0;  ///< the latest epoch in which a write failed
    int derniere_erreur_ = EIO;
};

EcrivainEtat& ecrivain_etat() {
    static EcrivainEtat ecrivain;
    return ecrivain;
}

}  // namespace

bool retablir_ecrivain() { return ecrivain_etat().retablir(); }

}  // namespace etat_wifi

using etat_wifi::contenu_complet;
using etat_wifi::ecrivain_etat;
using etat_wifi::prochaine_sequence;

TicketEtatWifi noter_changement_wifi(EtatHoteWifi& etat, json changement) {
    try {
        const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
        if (!chemin) return 0;
        changement["seq"] = prochaine_sequence(etat);
        std::string ligne = ecrire_json(changement);
        ligne += '\n';
        return ecrivain_etat().programmer(*chemin, std::move(ligne), etat.mutations.empty(),
                                          [&] { return contenu_complet(etat); });
    } catch (...) {
        // Only memory running out gets here; the host goes on without the file.
        return 0;
    }
}

TicketEtatWifi noter_changements_hote_wifi(EtatHoteWifi& etat) {
    return noter_changement_wifi(etat, json{{"remplacer", champs_de_l_hote(etat)}});
}

TicketEtatWifi programmer_etat_wifi(EtatHoteWifi& etat) {
    try {
        const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
        if (!chemin) return 0;
        return ecrivain_etat().programmer(*chemin, std::nullopt, etat.mutations.empty(),
                                          [&] { return contenu_complet(etat); });
    } catch (...) {
        return 0;
    }
}

bool attendre_etat_wifi(TicketEtatWifi ticket) {
    if (ticket == 0) return true;
    try {
        return ecrivain_etat().attendre(ticket);
    } catch (...) {
        return false;  // only a failing mutex gets here
    }
}

std::string texte_echec_enregistrement() {
    return "Enregistrement impossible sur le poste du patron : " + ecrivain_etat().derniere_erreur();
}

std::optional<std::string> confirmer_ecriture_wifi(WifiRuntime& rt, TicketEtatWifi ticket) {
    if (attendre_etat_wifi(ticket)) return std::nullopt;
    {
        std::lock_guard garde(rt.etat_hote->verrou);
        retablir_etat_durable(rt.etat_hote->etat);
        publier_decouverte(*rt.etat_hote);
    }
    return texte_echec_enregistrement();
}

}  // namespace zorvel
