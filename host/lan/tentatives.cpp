#include "lan/tentatives.hpp"

#include <algorithm>
#include <vector>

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
/// body's worth of guesses) is looked up by its SHA-256.
constexpr std::size_t IDENTIFIANT_GARDE_MAX = 256;

void purger(std::deque<std::uint64_t>& temps, std::uint64_t maintenant, std::uint64_t fenetre) {
    while (!temps.empty() && temps.front() + fenetre <= maintenant) temps.pop_front();
}

/// Room for one more key: the quietest one that `oubliable` allows goes; none when every key must stay.
template <class Table, class Calme, class Gardee>
bool faire_place(Table& table, Calme calme, Gardee gardee) {
    if (table.size() < CLES_SUIVIES_MAX) return true;
    auto plus_calme = table.end();
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (gardee(it->second)) continue;
        if (plus_calme == table.end() || calme(it->second) < calme(plus_calme->second)) plus_calme = it;
    }
    if (plus_calme == table.end()) return false;
    table.erase(plus_calme);
    return true;
}

template <class Table, class Calme>
bool faire_place(Table& table, Calme calme) {
    return faire_place(table, calme, [](const auto&) { return false; });
}

/// One more event at `maintenant` in `temps`, of which only the last `garder` are kept (all a
/// threshold of that many needs).
void noter(std::deque<std::uint64_t>& temps, std::uint64_t maintenant, std::uint64_t fenetre,
           std::size_t garder) {
    purger(temps, maintenant, fenetre);
    temps.push_back(maintenant);
    while (temps.size() > garder) temps.pop_front();
}

/// One more event for `cle` within `fenetre`; only the last `garder` are kept.
void noter_dans_fenetre(std::unordered_map<std::string, std::deque<std::uint64_t>>& table,
                        const std::string& cle, std::uint64_t maintenant, std::uint64_t fenetre,
                        std::size_t garder) {
    auto it = table.find(cle);
    if (it == table.end()) {
        faire_place(table, [](const std::deque<std::uint64_t>& d) { return d.empty() ? 0 : d.back(); });
        it = table.emplace(cle, std::deque<std::uint64_t>{}).first;
    }
    noter(it->second, maintenant, fenetre, garder);
}

/// Failures within the window, after the expired ones are dropped.
std::size_t recents(std::deque<std::uint64_t>& temps, std::uint64_t maintenant) {
    purger(temps, maintenant, FENETRE_IDENTIFIANT_MS);
    return temps.size();
}

/// One more failure from `adresse`; the wait imposed when the threshold was already reached before it.
std::optional<std::uint64_t> echec_adresse(Tentatives& t, const std::string& adresse,
                                           std::uint64_t maintenant) {
    auto it = t.adresses.find(adresse);
    if (it != t.adresses.end() && oubliable(it->second, maintenant)) {
        auto gardes = std::move(it->second.recents);  // the hour's failures outlive a forgotten wait
        it->second = {};
        it->second.recents = std::move(gardes);
    }
    if (it == t.adresses.end()) {
        faire_place(t.adresses,
                    [](const Tentatives::Echecs& e) { return std::max(e.bloque_jusqua, e.dernier); });
        it = t.adresses.emplace(adresse, Tentatives::Echecs{}).first;
    }
    auto& e = it->second;
    e.dernier = maintenant;
    noter(e.recents, maintenant, FENETRE_IDENTIFIANT_MS, ESSAIS_SOURCE_SAINE);
    if (++e.consecutifs < ECHECS_AVANT_ATTENTE) return std::nullopt;
    const bool deja_au_seuil = e.consecutifs > ECHECS_AVANT_ATTENTE;
    e.attente_ms = deja_au_seuil ? std::min(e.attente_ms * 2, ATTENTE_MAX_MS) : ATTENTE_INITIALE_MS;
    e.bloque_jusqua = maintenant + e.attente_ms;
    if (!deja_au_seuil) return std::nullopt;
    return e.attente_ms;
}

std::optional<std::uint64_t> attente_adresse(const Tentatives& t, const std::string& adresse,
                                             std::uint64_t maintenant) {
    const auto it = t.adresses.find(adresse);
    if (it == t.adresses.end() || it->second.bloque_jusqua <= maintenant) return std::nullopt;
    return it->second.bloque_jusqua - maintenant;
}

/// The address and the device failed fewer than ESSAIS_SOURCE_SAINE log-ins within the window.
bool source_saine(Tentatives& t, const SourceConnexion& s, std::uint64_t maintenant) {
    if (const auto a = t.adresses.find(s.adresse);
        a != t.adresses.end() && recents(a->second.recents, maintenant) >= ESSAIS_SOURCE_SAINE)
        return false;
    if (s.appareil.empty()) return true;
    const auto d = t.appareils.find(s.appareil);
    return d == t.appareils.end() || recents(d->second, maintenant) < ESSAIS_SOURCE_SAINE;
}

bool au_plafond(const Tentatives::Identifiant& i) { return i.echecs.size() >= ECHECS_IDENTIFIANT_MAX; }

/// Drops the failures past the window; true when nothing is left to count.
bool purger_identifiant(Tentatives::Identifiant& i, std::uint64_t maintenant) {
    purger(i.echecs, maintenant, FENETRE_IDENTIFIANT_MS);
    purger(i.reserve, maintenant, FENETRE_IDENTIFIANT_MS);
    return i.echecs.empty() && i.reserve.empty();
}

Tentatives::SourceConnue* trouver_source(std::vector<Tentatives::SourceConnue>& sources,
                                         std::string_view cle) {
    const auto it = std::find_if(sources.begin(), sources.end(),
                                 [&](const Tentatives::SourceConnue& s) { return s.cle == cle; });
    return it == sources.end() ? nullptr : &*it;
}

/// `cle` logged in: remembered, or its last log-in moved; when the list is full, the source whose
/// last log-in is the oldest makes room.
void retenir_source(std::vector<Tentatives::SourceConnue>& sources, const std::string& cle,
                    std::uint64_t maintenant) {
    if (cle.empty()) return;
    if (auto* s = trouver_source(sources, cle)) {
        s->reussite = maintenant;
        return;
    }
    if (sources.size() >= SOURCES_CONNUES_PAR_COMPTE)
        sources.erase(std::min_element(sources.begin(), sources.end(),
                                       [](const auto& a, const auto& b) { return a.reussite < b.reussite; }));
    sources.push_back({cle, maintenant, {}});
}

/// A failure for the account from `cle`, counted when `cle` is one of the account's known sources.
void noter_echec_source(std::vector<Tentatives::SourceConnue>& sources, std::string_view cle,
                        std::uint64_t maintenant) {
    if (auto* s = cle.empty() ? nullptr : trouver_source(sources, cle))
        noter(s->echecs, maintenant, FENETRE_IDENTIFIANT_MS, ESSAIS_SOURCE_SAINE);
}

bool source_connue_saine(std::vector<Tentatives::SourceConnue>& sources, std::string_view cle,
                         std::uint64_t maintenant) {
    auto* s = cle.empty() ? nullptr : trouver_source(sources, cle);
    return s && recents(s->echecs, maintenant) < ESSAIS_SOURCE_SAINE;
}

/// The device or the address logged in to this account before and has failed it fewer than
/// ESSAIS_SOURCE_SAINE times since, within the window: the colleague's own phone. Either one will
/// do, so that an attacker who spends one (a device id read off the Wi-Fi, an address taken over)
/// does not shut her out with it; each still has only its own few tries.
bool source_reconnue(Tentatives& t, const SourceConnexion& s, std::uint64_t maintenant) {
    const auto it = t.connues.find(s.cle);
    if (it == t.connues.end()) return false;
    return source_connue_saine(it->second.appareils, s.appareil, maintenant) ||
           source_connue_saine(it->second.adresses, s.adresse, maintenant);
}

/// When the identifier is open again for every device: its first ceiling lifts.
std::uint64_t fin_plafond(const Tentatives::Identifiant& i) {
    return i.echecs.front() + FENETRE_IDENTIFIANT_MS;
}

}  // namespace

std::string cle_identifiant(std::string_view identifiant) {
    if (identifiant.size() <= IDENTIFIANT_GARDE_MAX) return "identifiant:" + std::string(identifiant);
    return "identifiant#" + sha256_hex(identifiant);
}

std::string texte_trop_de_tentatives(unsigned secondes) {
    return "Trop de tentatives. Réessayez dans " + std::to_string(secondes) + " s.";
}

std::optional<unsigned> attente_connexion(Tentatives& t, const SourceConnexion& s, std::uint64_t maintenant) {
    std::optional<std::uint64_t> attente = attente_adresse(t, s.adresse, maintenant);
    if (const auto it = t.identifiants.find(s.cle); it != t.identifiants.end()) {
        auto& i = it->second;
        if (purger_identifiant(i, maintenant)) {
            t.identifiants.erase(it);
        } else if (au_plafond(i) && !source_reconnue(t, s, maintenant)) {
            const bool reserve_ouverte = i.reserve.size() < RESERVE_IDENTIFIANT_MAX;
            if (!reserve_ouverte || !source_saine(t, s, maintenant)) {
                // Open again when the first ceiling lifts, or for healthy devices when the second does.
                std::uint64_t fin = fin_plafond(i);
                if (!reserve_ouverte) fin = std::min(fin, i.reserve.front() + FENETRE_IDENTIFIANT_MS);
                attente = std::max(attente.value_or(0), fin - maintenant);
            }
        }
    }
    if (!attente) return std::nullopt;
    return secondes(*attente);
}

std::optional<unsigned> noter_echec_connexion(Tentatives& t, const SourceConnexion& s,
                                              std::optional<std::string_view> nom, std::uint64_t maintenant) {
    if (nom) {
        auto it = t.identifiants.find(s.cle);
        if (it == t.identifiants.end() &&
            faire_place(
                t.identifiants,
                [](const Tentatives::Identifiant& i) { return i.echecs.empty() ? 0 : i.echecs.back(); },
                [](const Tentatives::Identifiant& i) { return au_plafond(i); }))
            it = t.identifiants.emplace(s.cle, Tentatives::Identifiant{std::string(*nom), {}, {}}).first;
        if (it != t.identifiants.end()) {
            auto& i = it->second;
            purger_identifiant(i, maintenant);
            if (au_plafond(i))
                noter(i.reserve, maintenant, FENETRE_IDENTIFIANT_MS, RESERVE_IDENTIFIANT_MAX);
            else
                i.echecs.push_back(maintenant);
        }
    }
    if (const auto c = t.connues.find(s.cle); c != t.connues.end()) {
        noter_echec_source(c->second.appareils, s.appareil, maintenant);
        noter_echec_source(c->second.adresses, s.adresse, maintenant);
    }
    if (!s.appareil.empty())
        noter_dans_fenetre(t.appareils, s.appareil, maintenant, FENETRE_IDENTIFIANT_MS, ESSAIS_SOURCE_SAINE);
    const auto attente = echec_adresse(t, s.adresse, maintenant);
    if (!attente) return std::nullopt;
    return secondes(*attente);
}

void noter_reussite_connexion(Tentatives& t, const SourceConnexion& s, std::uint64_t maintenant) {
    auto it = t.connues.find(s.cle);
    if (it == t.connues.end()) {
        faire_place(t.connues, [](const Tentatives::SourcesConnues& c) { return c.derniere; });
        it = t.connues.emplace(s.cle, Tentatives::SourcesConnues{}).first;
    }
    it->second.derniere = maintenant;
    retenir_source(it->second.appareils, s.appareil, maintenant);
    retenir_source(it->second.adresses, s.adresse, maintenant);
}

bool oublier_echecs_identifiant(Tentatives& t, std::string_view identifiant) {
    return t.identifiants.erase(cle_identifiant(identifiant)) > 0;
}

nlohmann::json comptes_bloques(const Tentatives& t, std::uint64_t maintenant) {
    // Read only: the counts are purged by the log-ins themselves.
    const auto dans_fenetre = [&](const std::deque<std::uint64_t>& temps) {
        return std::count_if(temps.begin(), temps.end(),
                             [&](std::uint64_t v) { return v + FENETRE_IDENTIFIANT_MS > maintenant; });
    };
    std::vector<nlohmann::json> bloques;
    for (const auto& [cle, i] : t.identifiants) {
        const auto echecs = dans_fenetre(i.echecs);
        if (echecs < static_cast<std::ptrdiff_t>(ECHECS_IDENTIFIANT_MAX)) continue;
        // The oldest failure still counted: the ceiling lifts when it leaves the window.
        const std::uint64_t premier = i.echecs[i.echecs.size() - static_cast<std::size_t>(echecs)];
        bloques.push_back(
            {{"identifiant", i.nom},
             {"jusqua_ms", premier + FENETRE_IDENTIFIANT_MS},
             {"partout", dans_fenetre(i.reserve) >= static_cast<std::ptrdiff_t>(RESERVE_IDENTIFIANT_MAX)}});
    }
    std::sort(bloques.begin(), bloques.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
        return a["identifiant"] < b["identifiant"];
    });
    return nlohmann::json(std::move(bloques));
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
