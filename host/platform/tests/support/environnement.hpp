#pragma once
// Environment variables changed for one test only: the process environment is shared by every test
// of the executable, so each change is undone when the guard goes out of scope.

#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace zorvel::essais {

/// Sets or unsets environment variables for one test and restores them afterwards.
class Environnement {
public:
    /// A null `valeur` unsets the variable.
    void fixer(const char* nom, const char* valeur) {
        sauver(nom);
        if (valeur)
            ::setenv(nom, valeur, 1);
        else
            ::unsetenv(nom);
    }
    /// No value unsets the variable.
    void fixer(const char* nom, const std::optional<std::string>& valeur) {
        fixer(nom, valeur ? valeur->c_str() : nullptr);
    }
    Environnement() = default;
    Environnement(const Environnement&) = delete;
    Environnement& operator=(const Environnement&) = delete;
    ~Environnement() {
        for (auto& [nom, ancien] : anciens_) {
            if (ancien)
                ::setenv(nom.c_str(), ancien->c_str(), 1);
            else
                ::unsetenv(nom.c_str());
        }
    }

private:
    void sauver(const char* nom) {
        if (anciens_.contains(nom)) return;
        const char* v = std::getenv(nom);
        anciens_[nom] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> anciens_;
};

}  // namespace zorvel::essais
