#include "lan/tentatives.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "crypto/empreintes.hpp"

namespace zorvel {

namespace {

/// A count untouched for this long after its last wait ended is forgotten: a device that mistyped
/// a few times last week starts afresh.
constexpr std::uint64_t OUBLI_MS = ATTENTE_MAX_MS;

unsigned secondes(std::uint64_t ms) { return static_cast<unsigned>((ms + 999) / 1000); }

bool oubliable(const Tentatives::Echecs& e, std::uint64_t maintenant) {
    return maintenant >= std::max(e.bloque_jusqua, e.dernier) + OUBLI_MS;
}

/// Identifiers are counted by their text; one longer than this (no account has one: it is a 4 MiB
/// body's worth of guesses) is counted by its SHA-256, so ten thousand of them cannot hold gigabytes.
constexpr std::size_t IDENTIFIANT_GARDE_MAX = 256;

}  // namespace

std::string cle_identifiant(std::string_view identifiant) {
    if (identifiant.size() <= IDENTIFIANT_GARDE_MAX) return "identifiant:" + std::string(identifiant);
    return "identifiant#" + sha256_hex(identifiant);
}

namespace {

std::string cle_adresse(std::string_view adresse) { return "adresse:" + std::string(adresse); }

/// Room for one more key: the forgotten ones go first, then the quietest.
template <class Table, class Calme>
void faire_place(Table& table, Calme calme) {
    if (table.size() < CLES_SUIVIES_MAX) return;
    auto plus_calme = table.begin();
    for (auto it = table.begin(); it != table.end(); ++it)
        if (calme(it->second) < calme(plus_calme->second)) plus_calme = it;
    table.erase(plus_calme);
}

std::optional<std::uint64_t> reste(const Tentatives& t, const std::string& cle, std::uint64_t maintenant) {
    const auto it = t.connexions.find(cle);
    if (it == t.connexions.end() || it->second.bloque_jusqua <= maintenant) return std::nullopt;
    return it->second.bloque_jusqua - maintenant;
}

/// One more failure for `cle`; the wait imposed when the threshold was already reached before it.
std::optional<std::uint64_t> echec(Tentatives& t, const std::string& cle, std::uint64_t maintenant) {
    auto it = t.connexions.find(cle);
    if (it != t.connexions.end() && oubliable(it->second, maintenant)) it->second = {};
    if (it == t.connexions.end()) {
        faire_place(t.connexions,
                    [](const Tentatives::Echecs& e) { return std::max(e.bloque_jusqua, e.dernier); });
        it = t.connexions.emplace(cle, Tentatives::Echecs{}).first;
    }
    auto& e = it->second;
    e.dernier = maintenant;
    if (++e.consecutifs < ECHECS_AVANT_ATTENTE) return std::nullopt;
    const bool deja_au_seuil = e.consecutifs > ECHECS_AVANT_ATTENTE;
    e.attente_ms = deja_au_seuil ? std::min(e.attente_ms * 2, ATTENTE_MAX_MS) : ATTENTE_INITIALE_MS;
    e.bloque_jusqua = maintenant + e.attente_ms;
    if (!deja_au_seuil) return std::nullopt;
    return e.attente_ms;
}

void purger(std::deque<std::uint64_t>& temps, std::uint64_t maintenant, std::uint64_t fenetre) {
    while (!temps.empty() && temps.front() + fenetre <= maintenant) temps.pop_front();
}

/// One more event for `cle` within `fenetre`; only the last `garder` are kept, which is all a
/// ceiling of that many needs.
void noter_dans_fenetre(std::unordered_map<std::string, std::deque<std::uint64_t>>& table,
                        const std::string& cle, std::uint64_t maintenant, std::uint64_t fenetre,
                        std::size_t garder) {
    auto it = table.find(cle);
    if (it == table.end()) {
        faire_place(table, [](const std::deque<std::uint64_t>& d) { return d.empty() ? 0 : d.back(); });
        it = table.emplace(cle, std::deque<std::uint64_t>{}).first;
    }
    purger(it->second, maintenant, fenetre);
    it->second.push_back(maintenant);
    while (it->second.size() > garder) it->second.pop_front();
}

}  // namespace

std::string texte_trop_de_tentatives(unsigned secondes) {
    return "Trop de tentatives. Réessayez dans " + std::to_string(secondes) + " s.";
}

std::optional<unsigned> attente_connexion(Tentatives& t, const std::string& cle, std::string_view adresse,
                                          std::uint64_t maintenant) {
    std::optional<std::uint64_t> attente = reste(t, cle_adresse(adresse), maintenant);
    if (const auto it = t.identifiants.find(cle); it != t.identifiants.end()) {
        purger(it->second, maintenant, FENETRE_IDENTIFIANT_MS);
        if (it->second.empty())
            t.identifiants.erase(it);
        else if (it->second.size() >= ECHECS_IDENTIFIANT_MAX)
            attente = std::max(attente.value_or(0), it->second.front() + FENETRE_IDENTIFIANT_MS - maintenant);
    }
    if (!attente) return std::nullopt;
    return secondes(*attente);
}

std::optional<unsigned> noter_echec_connexion(Tentatives& t, const std::string& cle, std::string_view adresse,
                                              std::uint64_t maintenant) {
    noter_dans_fenetre(t.identifiants, cle, maintenant, FENETRE_IDENTIFIANT_MS, ECHECS_IDENTIFIANT_MAX);
    const auto attente = echec(t, cle_adresse(adresse), maintenant);
    if (!attente) return std::nullopt;
    return secondes(*attente);
}

void oublier_echecs_identifiant(Tentatives& t, std::string_view identifiant) {
    t.identifiants.erase(cle_identifiant(identifiant));
}

std::optional<unsigned> attente_code(Tentatives& t, std::string_view adresse, std::uint64_t maintenant) {
    const auto it = t.codes.find(std::string(adresse));
    if (it == t.codes.end()) return std::nullopt;
    purger(it->second, maintenant, FENETRE_CODES_MS);
    if (it->second.empty()) {
        t.codes.erase(it);
        return std::nullopt;
    }
    if (it->second.size() < CODES_INCONNUS_MAX) return std::nullopt;
    return secondes(it->second.front() + FENETRE_CODES_MS - maintenant);
}

void noter_code_inconnu(Tentatives& t, std::string_view adresse, std::uint64_t maintenant) {
    noter_dans_fenetre(t.codes, std::string(adresse), maintenant, FENETRE_CODES_MS, CODES_INCONNUS_MAX);
}

}  // namespace zorvel
