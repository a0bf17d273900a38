#pragma once
// A stand-in for curl first on PATH: records its arguments (NUL-separated), prints `sortie`, writes
// `corps` to the file after "-o" when one is given, prints `erreurs` on standard error and exits with
// `code` — each taken from a file of the same name in its folder when present.

#include <string>
#include <vector>

#include "../../files/tests/outils_test.hpp"

namespace zorvel::essais {

class CurlFactice {
public:
    explicit CurlFactice(Environnement& env) {
        dossier_ = racine_.chemin() / "bin";
        fs::create_directories(dossier_);
        const std::string d = dossier_.string();
        ecrire_programme(dossier_, "curl",
                         "d='" + d +
                             "'\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/arguments\"\n"
                             "sortie=''\n"
                             "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && sortie=\"$2\"; shift; done\n"
                             "[ -n \"$sortie\" ] && [ -f \"$d/corps\" ] && cat \"$d/corps\" > \"$sortie\"\n"
                             "[ -f \"$d/sortie\" ] && cat \"$d/sortie\"\n"
                             "[ -f \"$d/erreurs\" ] && cat \"$d/erreurs\" >&2\n"
                             "[ -f \"$d/code\" ] && exit \"$(cat \"$d/code\")\"\n"
                             "exit 0\n");
        env.fixer("PATH", d + ":/usr/bin:/bin");
    }

    void repondre(const std::string& fichier, const std::string& contenu) {
        ecrire_fichier(dossier_ / fichier, contenu);
    }

    bool a_ete_lance() const { return fs::exists(dossier_ / "arguments"); }

    /// The arguments of the last run, program name left out.
    std::vector<std::string> arguments() const {
        const std::string brut = lire_fichier(dossier_ / "arguments");
        std::vector<std::string> liste;
        std::string courant;
        for (const char c : brut) {
            if (c == '\0') {
                liste.push_back(courant);
                courant.clear();
            } else {
                courant.push_back(c);
            }
        }
        return liste;
    }

private:
    DossierTemporaire racine_;
    fs::path dossier_;
};

}  // namespace zorvel::essais
