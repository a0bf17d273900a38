#pragma once
// The desktop shell behind one narrow interface: a builder that holds the managed state and the invoke
// handler, then builds the window from the context and runs the event loop. The GTK/WebKitGTK
// back-end is in fenetre_gtk.cpp; a back-end for another web view would implement executer_fenetre.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "commandes.hpp"
#include "shell/configuration.hpp"

namespace zorvel {

/// Receives every command call of the page, on the main thread; settles each call exactly once,
/// from any thread (the back-end moves the settlement to its event loop).
using GestionnaireInvoke = std::function<void(Invocation)>;

/// The handler installed until the application installs its own: every call is unknown.
inline void gestionnaire_invoke_vide(Invocation invocation) {
    invocation.regler(std::unexpected("commande « " + invocation.nom + " » introuvable"));
}

class ConstructeurApplication {
public:
    /// Registers one managed value, looked up by its type; a second value of the same type is refused.
    template <class T>
    std::expected<void, std::string> gerer(T valeur) {
        const auto [position, insere] =
            etats_.try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::move(valeur)));
        (void)position;
        if (!insere) return std::unexpected(std::string("état géré déjà enregistré pour ce type"));
        return {};
    }

    /// The managed value of type T, or nullptr when none was registered.
    template <class T>
    T* etat() const {
        const auto trouve = etats_.find(std::type_index(typeid(T)));
        return trouve == etats_.end() ? nullptr : static_cast<T*>(trouve->second.get());
    }

    void installer_gestionnaire(GestionnaireInvoke gestionnaire) { gestionnaire_ = std::move(gestionnaire); }

    /// Builds the window "main" from the context and runs the event loop until it closes. The error
    /// is the shell's description of what failed (no display, an old web view, …).
    std::expected<void, std::string> construire_et_executer(const ContexteApplication& contexte) const;

private:
    std::map<std::type_index, std::shared_ptr<void>> etats_;
    GestionnaireInvoke gestionnaire_ = gestionnaire_invoke_vide;
};

/// The back-end: opens the window, serves the origin, answers the bridge, runs the loop.
std::expected<void, std::string> executer_fenetre(const ContexteApplication& contexte,
                                                  const GestionnaireInvoke& gestionnaire);

}  // namespace zorvel
