/*
 * Builds the host's start-up state and runs a function on a thread whose stack size the caller
 * chooses. The command table is filled by each domain's registration in turn, then bundled with
 * the wifi runtime and the embedded file table into the value the host keeps. executer_sur_fil
 * starts a pthread and blocks until it joins. Any exception the body threw comes back to the
 * caller as an error string instead of crossing the thread boundary. echec_demarrage is the common
 * exit for start-up failures.
 */
#include "application.hpp"

#include <pthread.h>

#include <cstdlib>
#include <iostream>

#include "files/commandes_fichiers.hpp"
#include "lan/commandes_wifi.hpp"
#include "lan/decouverte/client.hpp"
#include "lan/http/serveur.hpp"
#include "platform/plateforme.hpp"
#include "updates/commandes_mises_a_jour.hpp"

namespace zorvel {

// Each registration writes into the same table in this fixed order, and the finished table is
// returned by value.
TableCommandes table_des_commandes() {
    TableCommandes table;
    enregistrer_commandes_lan(table);
    enregistrer_commandes_fichiers(table);
    enregistrer_commandes_mises_a_jour(table);
    enregistrer_commandes_serveur(table);
    enregistrer_commandes_decouverte(table);
    return table;
}

EtatApplication preparer_application() {
    return EtatApplication{creer_wifi_runtime(), table_des_commandes(), fichiers_embarques()};
}

namespace {

struct TacheFil {
    const std::function<void()>* corps;
    std::exception_ptr erreur;
};

// Thread entry: runs the body and keeps any exception in the shared TacheFil, so the joining
// thread can inspect it after the join.
void* executer_tache(void* argument) {
    auto* tache = static_cast<TacheFil*>(argument);
    try {
        (*tache->corps)();
    } catch (...) {
        tache->erreur = std::current_exception();
    }
    return nullptr;
}

}  // namespace

std::expected<void, std::string> executer_sur_fil(std::size_t pile, const std::function<void()>& corps) {
    // std::thread cannot choose its stack size; pthread can.
    pthread_attr_t attributs;
    if (int code = pthread_attr_init(&attributs); code != 0) {
        return std::unexpected("unable to create thread with 8MiB stack: " +
                               plateforme::texte_erreur_os(code));
    }
    // The new thread writes into tache, which lives on this frame; the join below keeps it alive
    // until that thread has ended.
    TacheFil tache{&corps, nullptr};
    pthread_t fil;
    int code = pthread_attr_setstacksize(&attributs, pile);
    // Creation is tried only when the stack size was accepted, so either failure code leads to the
    // same error.
    if (code == 0) code = pthread_create(&fil, &attributs, executer_tache, &tache);
    // The attribute object is released whether or not the thread started; a running thread no
    // longer needs it.
    pthread_attr_destroy(&attributs);
    if (code != 0) {
        return std::unexpected("unable to create thread with 8MiB stack: " +
                               plateforme::texte_erreur_os(code));
    }
    pthread_join(fil, nullptr);
    if (tache.erreur) {
        try {
            std::rethrow_exception(tache.erreur);
        } catch (const std::exception& erreur) {
            return std::unexpected(std::string("the generated context failed during creation: ") +
                                   erreur.what());
        } catch (...) {
            return std::unexpected(std::string("the generated context failed during creation"));
        }
    }
    return {};
}

void echec_demarrage(std::string_view message) {
    std::cerr << message << std::endl;
    std::exit(101);
}

}  // namespace zorvel
