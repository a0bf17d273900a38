#pragma once
// Test fixtures for the LAN host: a fixed clock, a private LOCALAPPDATA and a fresh runtime.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lan/etat.hpp"
#include "lan/fichier_etat.hpp"
#include "platform/plateforme.hpp"
#include "platform/tests/support/environnement.hpp"

namespace zorvel::test {

using essais::Environnement;

/// Appends `entree` to the pending log as the mutation route does, under the next number; the entry
/// as logged.
inline nlohmann::json consigner(EtatHoteWifi& etat, nlohmann::json entree) {
    auto numerotee = creer_entree_attente(std::move(entree), etat.mutations.prochain_numero());
    nlohmann::json valeur = numerotee->valeur;
    etat.mutations.reserver_une_place();
    etat.mutations.ajouter(std::move(numerotee));
    return valeur;
}

/// `entrees` numbered from `premier` on, as the pending log holds them.
inline std::vector<nlohmann::json> numerotees(std::vector<nlohmann::json> entrees,
                                              std::uint64_t premier = 1) {
    for (auto& e : entrees) e["numero"] = premier++;
    return entrees;
}

/// Each test gets its own LOCALAPPDATA folder, a clock it moves by hand and a fresh runtime.
class HoteWifiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modele = (std::filesystem::temp_directory_path() / "zorvel-lan-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modele.data()), nullptr);
        dossier = modele;
        env.fixer("LOCALAPPDATA", dossier.c_str());
        plateforme::remplacer_horloge([this] { return maintenant; });
    }
    void TearDown() override {
        plateforme::remplacer_horloge({});
        std::filesystem::remove_all(dossier);
    }

    std::filesystem::path fichier(const std::string& paquet = "com.zorvel.app") const {
        return dossier / "ZORVEL" / paquet / "wifi_state.json";
    }
    /// What a start would find on disk: the state file with its journal replayed onto it.
    nlohmann::json lire_fichier(const std::string& paquet = "com.zorvel.app") const {
        auto lu = lire_etat_disque_wifi(fichier(paquet));
        EXPECT_TRUE(lu.has_value() && lu->has_value()) << paquet;
        return lu && *lu ? **lu : nlohmann::json();
    }
    EtatHoteWifi& etat() { return rt.etat_hote->etat; }

    Environnement env;
    std::filesystem::path dossier;
    std::int64_t maintenant = 1'700'000'000'000;
    WifiRuntime rt = creer_wifi_runtime();
};

}  // namespace zorvel::test
