#include "lan/fichier_etat.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/assainir.hpp"
#include "json/lecture_bornee.hpp"
#include "lan/snapshot.hpp"
#include "platform/plateforme.hpp"

namespace zorvel {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view PAQUET_PAR_DEFAUT = "com.zorvel.app";
/// The journal is folded into the file once it is larger than the file, and never before it holds
/// this much: a small file is not rewritten every few changes.
constexpr std::uint64_t JOURNAL_MIN_AVANT_REECRITURE = 1u << 20;

// ---- Disk -------------------------------------------------------------------------------------

/// Creates every missing folder of `dossier` as 0700, then forces the last one to 0700.
bool creer_dossier_prive(const fs::path& dossier) {
    fs::path courant;
    for (const auto& partie : dossier) {
        courant /= partie;
        if (::mkdir(courant.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return ::chmod(dossier.c_str(), 0700) == 0;
}

bool ecrire_tout(int fd, std::string_view texte) {
    while (!texte.empty()) {
        const auto n = ::write(fd, texte.data(), texte.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        texte.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

/// Makes a new or renamed entry of `dossier` durable.
void synchroniser_dossier(const fs::path& dossier) {
    const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

/// Temporary file in the same folder (same file system, so the rename is atomic), created 0600.
bool remplacer_fichier(const fs::path& chemin, std::string_view contenu) {
    std::string modele = (chemin.parent_path() / ".wifi_state.json.XXXXXX").string();
    const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool ecrit = ::fchmod(fd, 0600) == 0 && ecrire_tout(fd, contenu) && ::fsync(fd) == 0;
    const bool ferme = ::close(fd) == 0;
    if (!ecrit || !ferme || ::rename(modele.c_str(), chemin.c_str()) != 0) {
        ::unlink(modele.c_str());
        return false;
    }
    synchroniser_dossier(chemin.parent_path());
    return true;
}

/// The whole state, then an empty journal. Once the file is renamed in place, every line of the old
/// journal is older than the file's `sequence` and skipped at read-back: emptying it is tidiness.
bool ecrire_etat_entier(const fs::path& chemin, std::string_view contenu) {
    try {
        if (!creer_dossier_prive(chemin.parent_path()) || !remplacer_fichier(chemin, contenu)) return false;
        ::truncate(chemin_journal_wifi(chemin).c_str(), 0);
        return true;
    } catch (...) {
        return false;
    }
}

bool ajouter_au_journal(const fs::path& chemin, std::string_view lignes) {
    const fs::path journal = chemin_journal_wifi(chemin);
    const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ecrit = ecrire_tout(fd, lignes) && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ecrit;
}

// ---- Content ----------------------------------------------------------------------------------

void ajouter_liste(std::string& texte, const std::vector<json>& valeurs) {
    texte += '[';
    for (std::size_t i = 0; i < valeurs.size(); ++i) {
        if (i > 0) texte += ',';
        texte += ecrire_json(valeurs[i]);
    }
    texte += ']';
}

/// The same bytes as dumping {applied_op_uuids, mutations, revision, sequence, sessions} as one
/// value, written piece by piece from the state, which the lock is holding meanwhile: copying the
/// pending log and the sessions into a value first would double that time.
std::string contenu_complet(const EtatHoteWifi& etat) {
    std::string texte = R"({"applied_op_uuids":)";
    texte += ecrire_json(json(etat.applied_op_uuids));
    texte += R"(,"mutations":)";
    ajouter_liste(texte, etat.mutations);
    texte += R"(,"revision":)";
    texte += std::to_string(etat.revision);
    texte += R"(,"sequence":)";
    texte += std::to_string(etat.sequence_etat);
    texte += R"(,"sessions":)";
    ajouter_liste(texte, etat.sessions);
    texte += '}';
    return texte;
}

// ---- Writer -----------------------------------------------------------------------------------

/// The one writer of state files in the process. Lock order: the state lock (when held) before
/// `ecriture_` before `file_`; `file_` is held only for a few moves, never across a write.
class EcrivainEtat {
public:
    /// Under the state lock: queues `ligne`, or the whole state (`complet()`) when there is no line
    /// or the file needs it.
    template <class Complet>
    TicketEtatWifi programmer(const fs::path& chemin, std::optional<std::string> ligne, Complet&& complet) {
        std::lock_guard garde(file_);
        auto& f = fichiers_[chemin];
        const bool entier =
            !ligne || !f.ecrit_entier || f.en_echec ||
            f.octets_journal + ligne->size() > std::max(JOURNAL_MIN_AVANT_REECRITURE, f.taille_base);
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

private:
    struct Entree {
        TicketEtatWifi ticket;
        fs::path chemin;
        bool entier;
        std::string octets;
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
        en_attente_.push_back(Entree{ticket, chemin, entier, std::move(octets)});
        return ticket;
    }

    /// Writes everything queued, in ticket order: per file, the newest whole state queued and the
    /// lines queued after it, appended in one write and one fdatasync.
    void ecrire_lot() {
        std::vector<Entree> lot;
        {
            std::lock_guard garde(file_);
            lot.swap(en_attente_);
        }
        std::map<fs::path, std::size_t> dernier_entier;
        for (std::size_t i = 0; i < lot.size(); ++i)
            if (lot[i].entier) dernier_entier[lot[i].chemin] = i;

        std::set<fs::path> a_reecrire;
        std::map<fs::path, std::pair<std::string, std::vector<TicketEtatWifi>>> lignes;
        std::vector<std::pair<TicketEtatWifi, fs::path>> couverts;  // folded into a later whole write
        for (std::size_t i = 0; i < lot.size(); ++i) {
            auto& e = lot[i];
            const auto dernier = dernier_entier.find(e.chemin);
            if (dernier != dernier_entier.end() && i < dernier->second) {
                couverts.emplace_back(e.ticket, e.chemin);
                continue;
            }
            if (e.entier) {
                lignes.erase(e.chemin);
                if (ecrire_etat_entier(e.chemin, e.octets)) {
                    casses_.erase(e.chemin);
                } else {
                    casses_.insert(e.chemin);
                    echecs_.insert(e.ticket);
                }
            } else {
                auto& [texte, tickets] = lignes[e.chemin];
                texte += e.octets;
                tickets.push_back(e.ticket);
            }
        }
        for (auto& [chemin, a_ajouter] : lignes) {
            auto& [texte, tickets] = a_ajouter;
            // A file removed behind the host's back: the journal alone would lose what it held, so
            // the next change rewrites it whole.
            if (!fs::exists(chemin)) a_reecrire.insert(chemin);
            // After a failed append the journal may end with part of a line, which ends the journal
            // at read-back: nothing more is appended behind it until a whole write replaces both.
            if (casses_.contains(chemin) || !ajouter_au_journal(chemin, texte)) {
                casses_.insert(chemin);
                echecs_.insert(tickets.begin(), tickets.end());
            }
        }
        for (const auto& [ticket, chemin] : couverts)
            if (casses_.contains(chemin)) echecs_.insert(ticket);
        a_reecrire.insert(casses_.begin(), casses_.end());
        if (!a_reecrire.empty()) {
            std::lock_guard garde(file_);
            for (const auto& chemin : a_reecrire) fichiers_[chemin].en_echec = true;
        }
        if (!lot.empty()) dernier_ecrit_ = lot.back().ticket;
        // Tickets nobody waits for any more are forgotten.
        while (echecs_.size() > 10'000) echecs_.erase(echecs_.begin());
    }

    std::mutex ecriture_;  ///< held for a whole batch of writes, fsyncs included
    std::mutex file_;      ///< guards the queue, the ticket counter and the files' accounts
    std::vector<Entree> en_attente_;
    std::map<fs::path, Fichier> fichiers_;
    TicketEtatWifi dernier_ticket_ = 0;
    TicketEtatWifi dernier_ecrit_ = 0;
    std::set<TicketEtatWifi> echecs_;  ///< failed tickets not yet waited for
    std::set<fs::path> casses_;        ///< files whose last write failed (under `ecriture_`)
};

EcrivainEtat& ecrivain_etat() {
    static EcrivainEtat ecrivain;
    return ecrivain;
}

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

// ---- Read-back --------------------------------------------------------------------------------

std::optional<std::string> lire_fichier(const fs::path& chemin) {
    std::ifstream entree(chemin, std::ios::binary);
    if (!entree) return std::nullopt;
    std::string texte{std::istreambuf_iterator<char>(entree), std::istreambuf_iterator<char>()};
    if (entree.bad()) return std::nullopt;
    return texte;
}

json& liste(json& contenu, const char* cle) {
    json& valeur = contenu[cle];
    if (!valeur.is_array()) valeur = json::array();
    return valeur;
}

/// One journal line, replayed onto the file's content as the route or command that wrote it changed
/// memory. A line whose number the file already holds was folded into it and is skipped.
void appliquer_ligne(const json& ligne, json& contenu) {
    const auto seq = lire_entier(ligne, "seq");
    if (!seq || *seq <= lire_entier(contenu, "sequence").value_or(0)) return;
    contenu["sequence"] = *seq;
    if (const auto it = ligne.find("mutation"); it != ligne.end() && it->is_object()) {
        liste(contenu, "mutations").push_back(*it);
        if (const auto op = lire_texte_opt(*it, "op_uuid")) {
            json& applied = liste(contenu, "applied_op_uuids");
            std::vector<std::string> textes;
            for (const auto& u : applied)
                if (u.is_string()) textes.push_back(u.get<std::string>());
            retenir_op_uuid(textes, *op, lire_texte(*it, "type") == "upsert");
            applied = textes;
        }
    }
    if (const auto r = lire_entier(ligne, "revision"))
        contenu["revision"] = std::max(lire_entier(contenu, "revision").value_or(0), *r);
    if (const auto it = ligne.find("session"); it != ligne.end() && it->is_object())
        liste(contenu, "sessions").push_back(*it);
    if (const auto it = ligne.find("revoquer"); it != ligne.end() && it->is_array()) {
        for (const auto& jeton : *it) {
            if (!jeton.is_string()) continue;
            for (auto& s : liste(contenu, "sessions"))
                if (lire_texte_opt(s, "token") == jeton.get_ref<const std::string&>()) s["revoquee"] = true;
        }
    }
    if (est_vrai(ligne, "tirage")) liste(contenu, "mutations") = json::array();
}

/// The journal's lines in order, up to the first one that is not whole JSON; false when it holds none.
bool lire_journal(const fs::path& chemin, json& contenu) {
    const auto texte = lire_fichier(chemin_journal_wifi(chemin));
    if (!texte) return false;
    bool lu = false;
    std::size_t debut = 0;
    while (debut < texte->size()) {
        const auto fin = texte->find('\n', debut);
        if (fin == std::string::npos) break;  // a line cut by a crash in the middle of its append
        const auto ligne = lire_json_borne(std::string_view(*texte).substr(debut, fin - debut));
        if (!ligne || !ligne->is_object()) break;
        appliquer_ligne(*ligne, contenu);
        lu = true;
        debut = fin + 1;
    }
    return lu;
}

}  // namespace

std::optional<fs::path> chemin_etat_wifi(std::string_view identifiant_paquet) {
    const auto base = plateforme::dossier_donnees_locales();
    if (!base || base->empty()) return std::nullopt;
    return *base / "ZORVEL" / assainir_nom_fichier(identifiant_paquet, PAQUET_PAR_DEFAUT) / "wifi_state.json";
}

fs::path chemin_journal_wifi(const fs::path& fichier_etat) {
    return fs::path(fichier_etat).replace_extension(".journal");
}

TicketEtatWifi noter_changement_wifi(EtatHoteWifi& etat, json changement) {
    try {
        const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
        if (!chemin) return 0;
        changement["seq"] = prochaine_sequence(etat);
        std::string ligne = ecrire_json(changement);
        ligne += '\n';
        return ecrivain_etat().programmer(*chemin, std::move(ligne), [&] { return contenu_complet(etat); });
    } catch (...) {
        // Only memory running out gets here; the host goes on without the file.
        return 0;
    }
}

TicketEtatWifi programmer_etat_wifi(EtatHoteWifi& etat) {
    try {
        const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
        if (!chemin) return 0;
        return ecrivain_etat().programmer(*chemin, std::nullopt, [&] { return contenu_complet(etat); });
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

std::expected<std::optional<json>, std::string> lire_etat_disque_wifi(const fs::path& chemin) {
    json contenu = json::object();
    bool lu = false;
    if (const auto texte = lire_fichier(chemin)) {
        auto fichier = lire_json_borne(*texte);
        if (!fichier && fichier.error().nature == ErreurJson::Nature::trop_profond)
            return std::unexpected("Fichier d'état du partage Wi-Fi illisible (" + chemin.string() +
                                   ") : " + fichier.error().description + ".");
        if (fichier && fichier->is_object()) {
            contenu = std::move(*fichier);
            lu = true;
        }
    }
    if (lire_journal(chemin, contenu)) lu = true;
    if (!lu) return std::nullopt;
    return contenu;
}

std::expected<bool, std::string> relire_etat_wifi(EtatHoteWifi& etat) try {
    const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
    if (!chemin) return false;
    const auto disque = lire_etat_disque_wifi(*chemin);
    if (!disque) return std::unexpected(disque.error());
    if (!*disque) return false;
    const json& fichier = **disque;
    const json* stockees = nullptr;
    if (const auto it = fichier.find("sessions"); it != fichier.end() && it->is_array()) stockees = &*it;
    std::optional<std::vector<std::string>> applied_stockes;
    if (const auto it = fichier.find("applied_op_uuids"); it != fichier.end() && it->is_array()) {
        applied_stockes.emplace();
        for (const auto& u : *it)
            if (u.is_string()) applied_stockes->push_back(u.get<std::string>());
    }
    std::vector<json> mutations_stockees;
    if (const auto it = fichier.find("mutations"); it != fichier.end() && it->is_array())
        for (const auto& m : *it)
            if (m.is_object()) mutations_stockees.push_back(m);

    // Everything is built aside and committed at the end with moves that cannot throw.
    auto sessions = etat.sessions;
    auto applied = applied_stockes.value_or(etat.applied_op_uuids);
    auto mutations = etat.mutations;
    auto tables = etat.tables;
    const bool rejouer = mutations.empty() && !mutations_stockees.empty();

    if (stockees) {
        std::vector<json> gardees;
        for (const auto& s : *stockees) {
            const auto jeton = lire_texte(s, "token");
            const json* en_memoire = nullptr;
            if (!jeton.empty())
                for (const auto& m : etat.sessions)
                    if (lire_texte_opt(m, "token") == jeton) {
                        en_memoire = &m;
                        break;
                    }
            gardees.push_back(en_memoire ? *en_memoire : s);
        }
        sessions = filtrer_sessions_non_expirees(gardees, maintenant_ms());
    }
    if (rejouer) {
        mutations = std::move(mutations_stockees);
        rejouer_journal(tables, mutations);
    }

    etat.sessions = std::move(sessions);
    etat.applied_op_uuids = std::move(applied);
    if (const auto r = lire_entier(fichier, "revision")) etat.revision = std::max(etat.revision, *r);
    etat.sequence_etat = std::max(etat.sequence_etat, lire_entier(fichier, "sequence").value_or(0));
    etat.mutations = std::move(mutations);
    if (rejouer) {
        etat.tables = std::move(tables);
        marquer_donnees_changees(etat);
    }
    return true;
} catch (...) {
    // Only memory running out gets here: memory stays as the snapshot and the previous run left it.
    return false;
}

}  // namespace zorvel
