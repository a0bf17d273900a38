#pragma once
// Test helpers shared by the file and update tests: environment, temporary folders, fake programs
// first on PATH, and calling a command through the real dispatcher.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "commandes.hpp"
#include "platform/tests/support/environnement.hpp"

namespace zorvel::essais {

namespace fs = std::filesystem;

/// A fresh folder under /tmp, removed with everything in it at the end of the test.
class DossierTemporaire {
public:
    DossierTemporaire() {
        std::string modele = (fs::temp_directory_path() / "zorvel-essai-XXXXXX").string();
        chemin_ = ::mkdtemp(modele.data());
    }
    ~DossierTemporaire() {
        std::error_code ec;
        fs::remove_all(chemin_, ec);
    }
    const fs::path& chemin() const { return chemin_; }

private:
    fs::path chemin_;
};

inline std::string lire_fichier(const fs::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void ecrire_fichier(const fs::path& chemin, const std::string& contenu) {
    std::ofstream(chemin, std::ios::binary) << contenu;
}

/// Writes an executable shell script `nom` into `dossier` (the test's stand-in for a system program).
inline void ecrire_programme(const fs::path& dossier, const std::string& nom, const std::string& script) {
    ecrire_fichier(dossier / nom, "#!/bin/sh\n" + script);
    ::chmod((dossier / nom).c_str(), 0755);
}

/// Waits up to `delai` for `chemin` to exist (a detached fake program writes it). The ceiling is for
/// a loaded machine: a file that comes ends the wait at once.
inline bool attendre_fichier(const fs::path& chemin,
                             std::chrono::milliseconds delai = std::chrono::milliseconds(30'000)) {
    const auto fin = std::chrono::steady_clock::now() + delai;
    while (std::chrono::steady_clock::now() < fin) {
        if (fs::exists(chemin)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/// The body of a fake opener held open by the test: it writes "<argument count>|<first argument>"
/// to `trace`, then stays until `liberer_ouvreur(trace)` (half a minute at most) and writes
/// `fin_ouvreur(trace)` as it ends. A command that waited for it would return only after that end,
/// so "returns without waiting" is read from the files, not from a stopwatch.
inline std::string script_ouvreur_retenu(const fs::path& trace) {
    const std::string t = trace.string();
    return "exec >/dev/null 2>&1\nprintf '%s|%s' \"$#\" \"$1\" > '" + t + ".part'\nmv '" + t + ".part' '" +
           t + "'\ni=0\nwhile [ ! -e '" + t +
           ".libere' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n: > '" + t + ".fin'\n";
}
inline fs::path fin_ouvreur(const fs::path& trace) { return trace.string() + ".fin"; }
inline void liberer_ouvreur(const fs::path& trace) { ecrire_fichier(trace.string() + ".libere", ""); }

/// Calls `nom` with `arguments` through the dispatcher and waits for the promise to settle.
inline ResultatCommande appeler(const TableCommandes& table, const std::string& nom,
                                nlohmann::json arguments) {
    // The file and update commands use neither the LAN state nor the embedded files: the context only
    // has to exist, so it refers to placeholder storage that nothing reads.
    alignas(std::max_align_t) static unsigned char factice[64];
    ContexteCommande contexte{*reinterpret_cast<WifiRuntime*>(factice),
                              *reinterpret_cast<const FichiersEmbarques*>(factice)};
    PoolTaches pool;
    std::promise<ResultatCommande> promesse;
    auto futur = promesse.get_future();
    aiguiller_commande(table, contexte, pool,
                       Invocation{nom, std::move(arguments),
                                  [&promesse](ResultatCommande r) { promesse.set_value(std::move(r)); }});
    return futur.get();
}

}  // namespace zorvel::essais
