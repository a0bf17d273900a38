#include "lan/fichier_etat.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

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

void persister_etat_wifi(const EtatHoteWifi& etat) {
    try {
        const auto chemin = chemin_etat_wifi(etat.identifiant_paquet);
        if (!chemin) return;
        const std::string contenu = ecrire_json(json{
            {"applied_op_uuids", etat.applied_op_uuids},
            {"mutations", etat.mutations},
            {"revision", etat.revision},
            {"sessions", etat.sessions},
        });
        if (!creer_dossier_prive(chemin->parent_path())) return;
        remplacer_fichier(*chemin, contenu);
    } catch (...) {
        // The file is a convenience across restarts; the host goes on without it.
    }
}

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
