#include "lan/fichier_etat.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "files/assainir.hpp"
#include "lan/snapshot.hpp"
#include "platform/plateforme.hpp"

namespace zorvel {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view PAQUET_PAR_DEFAUT = "com.zorvel.app";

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
    return true;
}

void ajouter_liste(std::string& texte, const std::vector<json>& valeurs) {
    texte += '[';
    for (std::size_t i = 0; i < valeurs.size(); ++i) {
        if (i > 0) texte += ',';
        texte += ecrire_json(valeurs[i]);
    }
    texte += ']';
}

/// The same bytes as dumping {applied_op_uuids, mutations, revision, sessions} as one value, written
/// piece by piece from the state: this runs under the state lock at every change, and copying the
/// pending log and the sessions into a value first would double that time.
std::string contenu_fichier(const EtatHoteWifi& etat) {
    std::string texte = R"({"applied_op_uuids":)";
    texte += ecrire_json(json(etat.applied_op_uuids));
    texte += R"(,"mutations":)";
    ajouter_liste(texte, etat.mutations);
    texte += R"(,"revision":)";
    texte += std::to_string(etat.revision);
    texte += R"(,"sessions":)";
    ajouter_liste(texte, etat.sessions);
    texte += '}';
    return texte;
}

void ecrire_etat_sur_disque(const fs::path& chemin, std::string_view contenu) {
    try {
        if (creer_dossier_prive(chemin.parent_path())) remplacer_fichier(chemin, contenu);
    } catch (...) {
        // A failed write leaves the previous file; the next change writes the file again.
    }
}

/// The one writer of state files in the process. Lock order: the state lock (when held) before
/// `ecriture_` before `file_`; `file_` is held only for a few moves, never across a write.
class EcrivainEtat {
public:
    /// Called under the state lock, so tickets follow the order of the changes they hold.
    TicketEtatWifi programmer(fs::path chemin, std::string contenu) {
        std::lock_guard garde(file_);
        const TicketEtatWifi ticket = ++dernier_ticket_;
        // Newer content for the same file makes the queued one useless; another file (the package
        // id changed) keeps its own last content, so each file still ends with its newest state.
        std::erase_if(en_attente_, [&](const Entree& e) { return e.chemin == chemin; });
        en_attente_.push_back(Entree{ticket, std::move(chemin), std::move(contenu)});
        return ticket;
    }

    void attendre(TicketEtatWifi ticket) {
        std::lock_guard ecriture(ecriture_);
        // Entries are taken and written only under `ecriture_`, and `dernier_ecrit_` is raised before
        // it is released: so either a writer already covered `ticket`, or its entry is still queued.
        if (dernier_ecrit_ >= ticket) return;
        std::vector<Entree> lot;
        {
            std::lock_guard garde(file_);
            lot.swap(en_attente_);
        }
        // Ticket order: for each file, what lands last is the newest content queued.
        for (const auto& e : lot) {
            ecrire_etat_sur_disque(e.chemin, e.contenu);
            dernier_ecrit_ = e.ticket;
        }
    }

private:
    struct Entree {
        TicketEtatWifi ticket;
        fs::path chemin;
        std::string contenu;
    };
    std::mutex ecriture_;  ///< held for a whole batch of writes, fsyncs included
    std::mutex file_;      ///< guards the queue and the ticket counter
    std::vector<Entree> en_attente_;
    TicketEtatWifi dernier_ticket_ = 0;
    TicketEtatWifi dernier_ecrit_ = 0;
};

EcrivainEtat& ecrivain_etat() {
    static EcrivainEtat ecrivain;
    return ecrivain;
}

std::optional<std::string> lire_fichier(const fs::path& chemin) {
    std::ifstream entree(chemin, std::ios::binary);
    if (!entree) return std::nullopt;
    std::string texte{std::istreambuf_iterator<char>(entree), std::istreambuf_iterator<char>()};
    if (entree.bad()) return std::nullopt;
    return texte;
}

}  // namespace

std::optional<fs::path> chemin_etat_wifi(std::string_view identifiant_paquet) {
    const auto base = plateforme::dossier_donnees_locales();
    if (!base || base->empty()) return std::nullopt;
    return *base / "ZORVEL" / assainir_nom_fichier(identifiant_paquet, PAQUET_PAR_DEFAUT) / "wifi_state.json";
}

TicketEtatWifi programmer_etat_wifi(const EtatHoteWifi& etat) {
    try {
        auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
        if (!chemin) return 0;
        return ecrivain_etat().programmer(std::move(*chemin), contenu_fichier(etat));
    } catch (...) {
        // The file is a convenience across restarts; the host goes on without it.
        return 0;
    }
}

void attendre_etat_wifi(TicketEtatWifi ticket) {
    if (ticket == 0) return;
    try {
        ecrivain_etat().attendre(ticket);
    } catch (...) {
        // Only a failing mutex gets here; the content stays queued for the next writer.
    }
}

void persister_etat_wifi(const EtatHoteWifi& etat) { attendre_etat_wifi(programmer_etat_wifi(etat)); }

void relire_etat_wifi(EtatHoteWifi& etat) {
    try {
        const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
        if (!chemin) return;
        const auto texte = lire_fichier(*chemin);
        if (!texte) return;
        const json fichier = json::parse(*texte, nullptr, false);
        if (!fichier.is_object()) return;

        // Everything is built aside and committed at the end with moves that cannot throw.
        auto sessions = etat.sessions;
        auto applied = etat.applied_op_uuids;
        auto revision = etat.revision;
        auto mutations = etat.mutations;
        auto tables = etat.tables;

        if (const auto it = fichier.find("sessions"); it != fichier.end() && it->is_array()) {
            std::vector<json> stockees;
            for (const auto& s : *it) {
                const auto jeton = lire_texte(s, "token");
                const json* en_memoire = nullptr;
                if (!jeton.empty())
                    for (const auto& m : etat.sessions)
                        if (lire_texte_opt(m, "token") == jeton) {
                            en_memoire = &m;
                            break;
                        }
                stockees.push_back(en_memoire ? *en_memoire : s);
            }
            sessions = filtrer_sessions_non_expirees(stockees, maintenant_ms());
        }
        if (const auto it = fichier.find("applied_op_uuids"); it != fichier.end() && it->is_array()) {
            applied.clear();
            for (const auto& u : *it)
                if (u.is_string()) applied.push_back(u.get<std::string>());
        }
        if (const auto it = fichier.find("revision"); it != fichier.end())
            if (const auto stockee = lire_entier(*it)) revision = std::max(revision, *stockee);
        if (const auto it = fichier.find("mutations");
            mutations.empty() && it != fichier.end() && it->is_array()) {
            for (const auto& m : *it)
                if (m.is_object()) mutations.push_back(m);
            rejouer_journal(tables, mutations);
        }

        etat.sessions = std::move(sessions);
        etat.applied_op_uuids = std::move(applied);
        etat.revision = revision;
        etat.mutations = std::move(mutations);
        etat.tables = std::move(tables);
    } catch (...) {
        // A damaged file leaves memory as the snapshot and the previous run left it.
    }
}

}  // namespace zorvel
