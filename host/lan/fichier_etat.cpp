#include "lan/fichier_etat.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "json/champs.hpp"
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
/// this much: a small file is not rewritten every few changes, and a start replays it in a fraction
/// of a second.
constexpr std::uint64_t JOURNAL_MIN_AVANT_REECRITURE = 8u << 20;
/// With the pending log empty (just after the owner's pull), the whole state holds no record and
/// costs little to build under the lock and to write: the journal is folded then as soon as it holds
/// this much, so that folds land there and not in the middle of the devices' writes.
constexpr std::uint64_t JOURNAL_MIN_SANS_ATTENTE = 256u << 10;

// ---- Disk -------------------------------------------------------------------------------------
// Each step returns 0 or the errno of its failure, which the owner's screen shows.

int erreur_courante() { return errno != 0 ? errno : EIO; }

/// Makes a new or renamed entry of `dossier` durable: until its folder is synced, a crash may take a
/// file created or renamed there away with every acknowledged write in it.
void synchroniser_dossier(const fs::path& dossier) {
    const int fd = ::open(dossier.empty() ? "." : dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

/// Creates every missing folder of `dossier` as 0700 (each new one made durable in its parent), then
/// forces the last one to 0700.
int creer_dossier_prive(const fs::path& dossier) {
    fs::path courant;
    for (const auto& partie : dossier) {
        const fs::path parent = courant;
        courant /= partie;
        if (::mkdir(courant.c_str(), 0700) == 0)
            synchroniser_dossier(parent);
        else if (errno != EEXIST)
            return erreur_courante();
    }
    return ::chmod(dossier.c_str(), 0700) == 0 ? 0 : erreur_courante();
}

int ecrire_tout(int fd, std::string_view texte) {
    while (!texte.empty()) {
        const auto n = ::write(fd, texte.data(), texte.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return erreur_courante();
        }
        texte.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

/// Temporary file in the same folder (same file system, so the rename is atomic), created 0600.
int remplacer_fichier(const fs::path& chemin, std::string_view contenu) {
    std::string modele = (chemin.parent_path() / ".wifi_state.json.XXXXXX").string();
    const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
    if (fd < 0) return erreur_courante();
    int erreur = ::fchmod(fd, 0600) == 0 ? 0 : erreur_courante();
    if (erreur == 0) erreur = ecrire_tout(fd, contenu);
    if (erreur == 0 && ::fsync(fd) != 0) erreur = erreur_courante();
    if (::close(fd) != 0 && erreur == 0) erreur = erreur_courante();
    if (erreur == 0 && ::rename(modele.c_str(), chemin.c_str()) != 0) erreur = erreur_courante();
    if (erreur != 0) {
        ::unlink(modele.c_str());
        return erreur;
    }
    synchroniser_dossier(chemin.parent_path());
    return 0;
}

/// The whole state, then an empty journal. Once the file is renamed in place, every line of the old
/// journal is older than the file's `sequence` and skipped at read-back: emptying it is tidiness.
int ecrire_etat_entier(const fs::path& chemin, std::string_view contenu) {
    try {
        int erreur = creer_dossier_prive(chemin.parent_path());
        if (erreur == 0) erreur = remplacer_fichier(chemin, contenu);
        if (erreur == 0) ::truncate(chemin_journal_wifi(chemin).c_str(), 0);
        return erreur;
    } catch (...) {
        return ENOMEM;
    }
}

int ajouter_au_journal(const fs::path& chemin, std::string_view lignes) {
    const fs::path journal = chemin_journal_wifi(chemin);
    // Not through a link, and never waiting on a FIFO put in its place.
    constexpr int MODE = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(journal.c_str(), MODE);
    const bool cree = fd < 0 && errno == ENOENT;
    if (cree) fd = ::open(journal.c_str(), MODE | O_CREAT, 0600);
    if (fd < 0) return erreur_courante();
    int erreur = ecrire_tout(fd, lignes);
    if (erreur == 0 && ::fdatasync(fd) != 0) erreur = erreur_courante();
    if (::close(fd) != 0 && erreur == 0) erreur = erreur_courante();
    // A journal just created is acknowledged only once its folder holds it for good.
    if (erreur == 0 && cree) synchroniser_dossier(journal.parent_path());
    return erreur;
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

/// The whole state as compact JSON with sorted keys, written piece by piece from the state, which the
/// lock is holding meanwhile: copying the pending log and the sessions into a value first would
/// double that time. The small lists the host changes itself come from champs_de_l_hote.
std::string contenu_complet(const EtatHoteWifi& etat) {
    const json hote = champs_de_l_hote(etat);
    const auto cle = [&](std::string& texte, const char* nom) {
        texte += ",\"";
        texte += nom;
        texte += "\":";
        texte += ecrire_json(hote.at(nom));
    };
    std::string texte = R"({"applied_op_uuids":)";
    texte += ecrire_json(json(etat.applied_op_uuids));
    if (hote.contains("comptes")) cle(texte, "comptes");
    cle(texte, "comptes_modifies");
    cle(texte, "comptes_modifies_ids");
    cle(texte, "demandes");
    if (hote.contains("invitations")) cle(texte, "invitations");
    cle(texte, "invitations_modifiees");
    texte += R"(,"mutations":)";
    ajouter_liste(texte, etat.mutations);
    texte += R"(,"revision":)";
    texte += std::to_string(etat.revision);
    cle(texte, "secrets_refuses");
    texte += R"(,"sequence":)";
    texte += std::to_string(etat.sequence_etat);
    texte += R"(,"sessions":)";
    ajouter_liste(texte, etat.sessions);
    texte += R"(,"tombstones":)";
    ajouter_liste(texte, etat.tombstones);
    texte += '}';
    return texte;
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

// ---- Writer -----------------------------------------------------------------------------------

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

// ---- Read-back --------------------------------------------------------------------------------

/// The bytes of the regular file at `chemin`: nothing when it does not exist; the reason, in
/// French, when it is anything else (a FIFO would block the start, and every owner command with it,
/// for ever; a link could point anywhere), larger than TAILLE_MAX_FICHIER_ETAT, or unreadable.
std::expected<std::optional<std::string>, std::string> lire_fichier(const fs::path& chemin) {
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::unexpected(plateforme::texte_erreur_os(erreur_courante()));
    }
    struct stat infos {};
    std::string texte;
    int erreur = ::fstat(fd, &infos) == 0 ? 0 : erreur_courante();
    if (erreur == 0 && !S_ISREG(infos.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("ce n'est pas un fichier ordinaire"));
    }
    if (erreur == 0 && static_cast<std::uint64_t>(infos.st_size) > TAILLE_MAX_FICHIER_ETAT) {
        ::close(fd);
        return std::unexpected("plus de " + std::to_string(TAILLE_MAX_FICHIER_ETAT >> 20) + " Mio");
    }
    try {
        texte.resize(static_cast<std::size_t>(erreur == 0 ? infos.st_size : 0));
        std::size_t lus = 0;
        while (erreur == 0) {
            // The file may have grown since fstat: never past the limit.
            if (lus == texte.size()) {
                if (texte.size() >= TAILLE_MAX_FICHIER_ETAT) {
                    erreur = EFBIG;
                    break;
                }
                texte.resize(std::min<std::uint64_t>(TAILLE_MAX_FICHIER_ETAT, texte.size() + (1u << 16)));
            }
            const ssize_t n = ::read(fd, texte.data() + lus, texte.size() - lus);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) erreur = erreur_courante();
            if (n <= 0) break;
            lus += static_cast<std::size_t>(n);
        }
        texte.resize(lus);
    } catch (const std::bad_alloc&) {
        erreur = ENOMEM;
    }
    ::close(fd);
    if (erreur != 0) return std::unexpected(plateforme::texte_erreur_os(erreur));
    return texte;
}

json& liste(json& contenu, const char* cle) {
    json& valeur = contenu[cle];
    if (!valeur.is_array()) valeur = json::array();
    return valeur;
}

bool meme_paire(const json& a, const json& b) {
    return lire_texte_opt(a, "table") == lire_texte_opt(b, "table") &&
           lire_texte_opt(a, "id") == lire_texte_opt(b, "id");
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
            retenir_op_uuid(textes, *op);
            applied = textes;
        }
        // The tombstones as the route left them: the pair's old one lifted, a delete's own added.
        auto& tombstones = liste(contenu, "tombstones");
        const json paire = {
            {"table", lire_texte(*it, "table")},
            {"id", lire_texte(*it, "type") == "delete" ? lire_texte(*it, "id")
                                                       : lire_texte(it->value("record", json()), "id")}};
        tombstones.erase(std::remove_if(tombstones.begin(), tombstones.end(),
                                        [&](const json& t) { return meme_paire(t, paire); }),
                         tombstones.end());
        if (const auto t = ligne.find("tombstone"); t != ligne.end() && t->is_object())
            ajouter_tombstone(tombstones.get_ref<json::array_t&>(), *t);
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
    if (est_vrai(ligne, "tirage")) {
        liste(contenu, "mutations") = json::array();
        contenu["comptes_modifies"] = false;
        contenu["comptes_modifies_ids"] = json::array();
        contenu["invitations_modifiees"] = false;
        contenu.erase("comptes");
        contenu.erase("invitations");
    }
    if (const auto it = ligne.find("remplacer"); it != ligne.end() && it->is_object())
        for (const auto& [cle, valeur] : it->items()) contenu[cle] = valeur;
}

/// The journal's lines in order, up to the first one that is not whole JSON; false when it holds none.
/// A crash in the middle of an append leaves the last line without its line feed, and that ends the
/// journal quietly; a whole line that is not a JSON object is damage, whose reason is returned (the
/// lines before it are replayed all the same).
std::expected<bool, std::string> lire_journal(const fs::path& chemin, json& contenu) {
    const auto texte = lire_fichier(chemin_journal_wifi(chemin));
    if (!texte) return std::unexpected(texte.error());
    if (!*texte) return false;
    const std::string_view octets = **texte;
    bool lu = false;
    std::size_t debut = 0;
    for (std::size_t numero = 1; debut < octets.size(); ++numero) {
        const auto fin = octets.find('\n', debut);
        if (fin == std::string::npos) break;  // a line cut by a crash in the middle of its append
        const auto ligne = lire_json_borne(octets.substr(debut, fin - debut));
        if (!ligne || !ligne->is_object())
            return std::unexpected("ligne " + std::to_string(numero) + " illisible");
        appliquer_ligne(*ligne, contenu);
        lu = true;
        debut = fin + 1;
    }
    return lu;
}

/// "Fichier d'état du partage Wi-Fi illisible (<chemin>) : <raison>."
std::string texte_fichier_illisible(const fs::path& chemin, std::string_view raison) {
    return "Fichier d'état du partage Wi-Fi illisible (" + chemin.string() + ") : " + std::string(raison) +
           ".";
}

/// The state file and its journal read together, and each of the two that could not be read.
struct LectureDisque {
    std::optional<json> contenu;
    std::vector<std::pair<fs::path, std::string>> abimes;  ///< the file, and the reason in French
};

LectureDisque lire_disque(const fs::path& chemin) {
    LectureDisque lecture;
    json contenu = json::object();
    bool lu = false;
    if (const auto texte = lire_fichier(chemin); !texte) {
        lecture.abimes.emplace_back(chemin, texte.error());
    } else if (*texte) {
        auto fichier = lire_json_borne(**texte);
        if (!fichier && fichier.error().nature == ErreurJson::Nature::trop_profond)
            lecture.abimes.emplace_back(chemin, fichier.error().description);
        else if (!fichier)
            lecture.abimes.emplace_back(chemin, "ce n'est pas du JSON");
        else if (!fichier->is_object())
            lecture.abimes.emplace_back(chemin, "ce n'est pas un objet JSON");
        else {
            contenu = std::move(*fichier);
            lu = true;
        }
    }
    if (const auto journal = lire_journal(chemin, contenu); !journal)
        lecture.abimes.emplace_back(chemin_journal_wifi(chemin), journal.error());
    else if (*journal)
        lu = true;
    if (lu) lecture.contenu = std::move(contenu);
    return lecture;
}

/// Renames a damaged file to "<name>.corrompu-<AAAAMMJJ-HHMMSS>" beside it (a number added when that
/// name is taken), so that nothing new is ever written over it; the new name, or the system's reason.
std::expected<fs::path, std::string> mettre_de_cote(const fs::path& chemin) {
    const auto ms = maintenant_ms();
    const std::time_t secondes = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&secondes, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y%m%d-%H%M%S", &utc);
    const std::string base = chemin.filename().string() + ".corrompu-" + date;
    for (int n = 1; n < 100; ++n) {
        const fs::path cible = chemin.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        std::error_code erreur;
        if (fs::symlink_status(cible, erreur).type() != fs::file_type::not_found) continue;
        if (::rename(chemin.c_str(), cible.c_str()) != 0)
            return std::unexpected(plateforme::texte_erreur_os(erreur_courante()));
        synchroniser_dossier(chemin.parent_path());
        return cible;
    }
    return std::unexpected(plateforme::texte_erreur_os(EEXIST));
}

std::vector<json> objets(const json& fichier, const char* cle) {
    std::vector<json> resultat;
    if (const auto it = fichier.find(cle); it != fichier.end() && it->is_array())
        for (const auto& v : *it)
            if (v.is_object()) resultat.push_back(v);
    return resultat;
}

std::optional<std::vector<std::string>> textes(const json& fichier, const char* cle) {
    const auto it = fichier.find(cle);
    if (it == fichier.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> resultat;
    for (const auto& v : *it)
        if (v.is_string()) resultat.push_back(v.get<std::string>());
    return resultat;
}

/// Lays what the disk holds over `etat`, whose tables and lists come from the owner's snapshot.
void fusionner_disque(EtatHoteWifi& etat, const json& fichier) {
    const std::uint64_t maintenant = maintenant_ms();
    // Everything is built aside and committed at the end with moves that cannot throw.
    auto sessions = etat.sessions;
    auto applied = textes(fichier, "applied_op_uuids").value_or(etat.applied_op_uuids);
    auto mutations = etat.mutations;
    auto tables = etat.tables;
    auto tombstones = etat.tombstones;
    auto comptes = etat.comptes;
    auto comptes_modifies = etat.comptes_modifies;
    auto ids = etat.comptes_modifies_ids;
    auto invitations = etat.invitations;
    auto invitations_modifiees = etat.invitations_modifiees;
    auto demandes = etat.demandes;
    auto secrets = etat.secrets_refuses;
    const auto mutations_stockees = objets(fichier, "mutations");
    const bool rejouer = mutations.empty() && !mutations_stockees.empty();

    if (const auto it = fichier.find("sessions"); it != fichier.end() && it->is_array()) {
        std::vector<json> gardees;
        for (const auto& s : *it) {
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
        sessions = filtrer_sessions_non_expirees(gardees, maintenant);
        // Activity is saved only with other writes: a device polling every few seconds must not find
        // itself idle for five minutes just because the owner's application restarted.
        for (auto& s : sessions)
            if (s.is_object())
                s["derniere_activite_ms"] =
                    std::max(lire_entier(s, "derniere_activite_ms").value_or(0), maintenant);
    }
    if (est_vrai(fichier, "comptes_modifies")) {
        const auto ids_stockes = textes(fichier, "comptes_modifies_ids").value_or(std::vector<std::string>{});
        comptes = fusionner_comptes(std::move(comptes), objets(fichier, "comptes"), ids_stockes);
        comptes_modifies = true;
        for (const auto& id : ids_stockes)
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (est_vrai(fichier, "invitations_modifiees") && fichier.contains("invitations")) {
        invitations = objets(fichier, "invitations");
        invitations_modifiees = true;
    }
    if (fichier.contains("demandes")) demandes = objets(fichier, "demandes");
    for (const auto& secret : textes(fichier, "secrets_refuses").value_or(std::vector<std::string>{}))
        if (std::find(secrets.begin(), secrets.end(), secret) == secrets.end()) secrets.push_back(secret);
    if (rejouer) {
        mutations = mutations_stockees;
        rejouer_journal(tables, tombstones, mutations, objets(fichier, "tombstones"));
    }

    etat.sessions = std::move(sessions);
    etat.applied_op_uuids = std::move(applied);
    if (const auto r = lire_entier(fichier, "revision")) etat.revision = std::max(etat.revision, *r);
    etat.sequence_etat = std::max(etat.sequence_etat, lire_entier(fichier, "sequence").value_or(0));
    etat.mutations = std::move(mutations);
    etat.comptes = std::move(comptes);
    etat.comptes_modifies = comptes_modifies;
    etat.comptes_modifies_ids = std::move(ids);
    etat.invitations = std::move(invitations);
    etat.invitations_modifiees = invitations_modifiees;
    etat.demandes = std::move(demandes);
    etat.secrets_refuses = std::move(secrets);
    if (rejouer) {
        etat.tables = std::move(tables);
        etat.tombstones = std::move(tombstones);
        etat.octets_mutations = 0;
        for (const auto& m : etat.mutations) etat.octets_mutations += ecrire_json(m).size();
        marquer_donnees_changees(etat);
    }
}

}  // namespace

json champs_de_l_hote(const EtatHoteWifi& etat) {
    json champs = {{"comptes_modifies", etat.comptes_modifies},
                   {"comptes_modifies_ids", etat.comptes_modifies_ids},
                   {"demandes", etat.demandes},
                   {"invitations_modifiees", etat.invitations_modifiees},
                   {"secrets_refuses", etat.secrets_refuses}};
    // The lists themselves only while they hold changes the owner has not pulled: otherwise the
    // owner's own copy is the one that counts, and its secrets need not be on disk twice.
    if (etat.comptes_modifies) champs["comptes"] = etat.comptes;
    if (etat.invitations_modifiees) champs["invitations"] = etat.invitations;
    return champs;
}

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

std::expected<std::optional<json>, std::string> lire_etat_disque_wifi(const fs::path& chemin) {
    auto lecture = lire_disque(chemin);
    if (!lecture.abimes.empty())
        return std::unexpected(
            texte_fichier_illisible(lecture.abimes.front().first, lecture.abimes.front().second));
    return std::move(lecture.contenu);
}

std::expected<bool, std::string> relire_etat_wifi(EtatHoteWifi& etat) try {
    const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
    if (!chemin) return false;
    auto lecture = lire_disque(*chemin);
    // A damaged file is set aside before anything new is written: the next write is a whole one and
    // would replace it, and what it holds may still be recovered by hand. When it cannot be moved,
    // the start is refused and nothing is written over it.
    std::string avertissement;
    for (const auto& [fichier, raison] : lecture.abimes) {
        const auto cible = mettre_de_cote(fichier);
        if (!cible)
            return std::unexpected(texte_fichier_illisible(fichier, raison) +
                                   " Impossible de le mettre de côté : " + cible.error() + ".");
        if (!avertissement.empty()) avertissement += ' ';
        avertissement += texte_fichier_illisible(fichier, raison) + " Il a été mis de côté sous le nom « " +
                         cible->filename().string() + " ».";
    }
    if (!avertissement.empty()) avertissement += " Les appareils connectés devront peut-être se reconnecter.";
    etat.avertissement = std::move(avertissement);
    if (!lecture.contenu) return !lecture.abimes.empty();
    fusionner_disque(etat, *lecture.contenu);
    return true;
} catch (...) {
    // Only memory running out gets here: memory stays as the snapshot and the previous run left it.
    return false;
}

void retablir_etat_durable(EtatHoteWifi& etat) {
    if (!ecrivain_etat().retablir()) return;  // rebuilt already for this failure
    try {
        // The owner's last snapshot, then what was handed over since, then what the disk holds:
        // exactly what a restart would give, nothing the failed writes added.
        EtatHoteWifi nouveau = etat;
        nouveau.tables.clear();
        for (const auto& [nom, vue] : etat.base.tables) nouveau.tables.emplace(nom, TableHote(vue));
        nouveau.tombstones = etat.base.tombstones;
        nouveau.comptes = etat.base.comptes;
        nouveau.invitations = etat.base.invitations;
        nouveau.comptes_modifies = false;
        nouveau.comptes_modifies_ids.clear();
        nouveau.invitations_modifiees = false;
        nouveau.demandes.clear();
        nouveau.mutations.clear();
        nouveau.octets_mutations = 0;
        nouveau.applied_op_uuids.clear();
        rejouer_journal(nouveau.tables, nouveau.tombstones, etat.remises, etat.tombstones);
        // Sessions: only those on disk, each with its in-memory record, so a revocation made in
        // memory stays (refusing a device is never undone by a failed write).
        json fichier = json::object();
        if (const auto chemin = chemin_etat_wifi(etat.identifiant_paquet)) {
            auto disque = lire_etat_disque_wifi(*chemin);
            if (!disque) return;  // the disk cannot even be read: memory is the best there is
            if (*disque) fichier = std::move(**disque);
        }
        if (!fichier.contains("sessions")) fichier["sessions"] = json::array();
        fusionner_disque(nouveau, fichier);
        marquer_donnees_changees(nouveau);
        etat = std::move(nouveau);
    } catch (...) {
        // Only memory running out gets here: the state stays as it was, usable.
    }
}

}  // namespace zorvel
