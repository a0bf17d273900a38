#include "lan/snapshot_partage.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <thread>
#include <unordered_set>

#include "json/champs.hpp"

namespace zorvel {

namespace {

enum Etape : std::uint8_t { tete, ouverture, virgule, ligne, fermeture, queue, fin };

constexpr std::string_view VIRGULE = ",";
constexpr std::string_view CROCHET_FERMANT = "]";

}  // namespace

FinSnapshot::FinSnapshot(DonneesCapturees donnees) : generation_(donnees.generation) {
    tete_ = R"("structure":)";
    tete_ += ecrire_json(donnees.structure);
    tete_ += R"(,"tables":{)";
    tables_.reserve(donnees.tables.size());
    ouvertures_.reserve(donnees.tables.size());
    taille_ = tete_.size();
    for (auto& [nom, table] : donnees.tables) {
        std::string ouverture = ouvertures_.empty() ? "" : ",";
        ouverture += ecrire_json(nlohmann::json(nom));
        ouverture += ':';
        if (table.autre) {
            ouverture += ecrire_json(*table.autre);
        } else {
            ouverture += '[';
            std::size_t tenues = 0;
            for (const auto& l : table.rangees())
                if (l) {
                    taille_ += l->octets.size();
                    ++tenues;
                }
            taille_ += (tenues > 0 ? tenues - 1 : 0) + CROCHET_FERMANT.size();
        }
        taille_ += ouverture.size();
        ouvertures_.push_back(std::move(ouverture));
        tables_.push_back(std::move(table));
    }
    queue_ = R"(},"tombstones":[)";
    for (std::size_t i = 0; i < donnees.tombstones.size(); ++i) {
        if (i > 0) queue_ += ',';
        queue_ += ecrire_json(donnees.tombstones[i]);
    }
    queue_ += "]}";
    taille_ += queue_.size();
    octets_propres_ = sizeof(FinSnapshot) + tete_.capacity() + queue_.capacity();
    for (const auto& o : ouvertures_)
        octets_propres_ += sizeof(std::string) + sizeof(VueTable) + o.capacity();
}

std::size_t FinSnapshot::ligne_tenue(std::size_t table, std::size_t ligne) const {
    const auto& lignes = tables_[table].rangees();
    while (ligne < lignes.size() && !lignes[ligne]) ++ligne;
    return ligne;
}

void FinSnapshot::entrer_table(Position& p, std::size_t table) const {
    p.ligne = 0;
    if (table < tables_.size()) {
        p.table = static_cast<std::uint32_t>(table);
        p.etape = ouverture;
    } else {
        p.etape = queue;
    }
}

std::string_view FinSnapshot::morceau(const Position& p) const {
    switch (p.etape) {
        case tete:
            return tete_;
        case ouverture:
            return ouvertures_[p.table];
        case virgule:
            return VIRGULE;
        case ligne:
            return tables_[p.table].rangees()[p.ligne]->octets;
        case fermeture:
            return CROCHET_FERMANT;
        case queue:
            return queue_;
        default:
            return {};
    }
}

void FinSnapshot::suivant(Position& p) const {
    p.decalage = 0;
    switch (p.etape) {
        case tete:
            return entrer_table(p, 0);
        case ouverture:
            if (tables_[p.table].autre) return entrer_table(p, p.table + 1);
            p.ligne = ligne_tenue(p.table, 0);
            p.etape = p.ligne < tables_[p.table].rangees().size() ? ligne : fermeture;
            return;
        case virgule:
            p.etape = ligne;
            return;
        case ligne:
            p.ligne = ligne_tenue(p.table, p.ligne + 1);
            p.etape = p.ligne < tables_[p.table].rangees().size() ? virgule : fermeture;
            return;
        case fermeture:
            return entrer_table(p, p.table + 1);
        default:
            p.etape = fin;
            return;
    }
}

std::size_t FinSnapshot::morceaux(Position p, std::span<std::string_view> sortie,
                                  std::size_t octets_max) const {
    std::size_t nombre = 0;
    std::size_t octets = 0;
    while (nombre < sortie.size() && octets < octets_max && p.etape != fin) {
        const auto m = morceau(p).substr(p.decalage);
        if (!m.empty()) {
            sortie[nombre++] = m;
            octets += m.size();
        }
        suivant(p);
    }
    return nombre;
}

void FinSnapshot::avancer(Position& p, std::size_t octets) const {
    while (octets > 0 && p.etape != fin) {
        const std::size_t reste = morceau(p).size() - p.decalage;
        if (octets < reste) {
            p.decalage += octets;
            return;
        }
        octets -= reste;
        suivant(p);
    }
    // A piece wholly sent leaves the position on the next one that has bytes.
    while (p.etape != fin && morceau(p).size() == p.decalage) suivant(p);
}

FinSnapshot::Position FinSnapshot::position_a(std::size_t octets) const {
    Position p;
    avancer(p, octets);
    return p;
}

template <class Ecrire>
void FinSnapshot::ecrire(Ecrire&& ecrire) const {
    for (Position p; p.etape != fin; suivant(p)) ecrire(morceau(p));
}

std::string FinSnapshot::texte() const {
    std::string tout;
    tout.reserve(taille_);
    ecrire([&](std::string_view m) { tout += m; });
    return tout;
}

bool FinSnapshot::compter_envoi(std::size_t octets) const {
    const std::size_t seuil = 2 * taille_;
    const std::size_t avant = envoyes_.fetch_add(octets, std::memory_order_relaxed);
    return avant < seuil && avant + octets >= seuil;
}

std::string ecrire_fin_snapshot(const DonneesCapturees& donnees) { return FinSnapshot(donnees).texte(); }

CacheSnapshot::Demande CacheSnapshot::demander(std::uint64_t generation) {
    std::lock_guard garde(verrou_);
    if (publiee_ && generation_publiee_ == generation) return Demande{publiee_, {}, {}};
    if (en_cours_.valid() && generation_en_cours_ == generation) return Demande{nullptr, en_cours_, {}};
    auto promesse = std::make_shared<std::promise<FinSnapshotPartagee>>();
    generation_en_cours_ = generation;
    en_cours_ = promesse->get_future().share();
    return Demande{nullptr, {}, std::move(promesse)};
}

FinSnapshotPartagee CacheSnapshot::construire(
    const std::shared_ptr<std::promise<FinSnapshotPartagee>>& promesse, DonneesCapturees donnees) {
    const auto generation = donnees.generation;
    FinSnapshotPartagee fin_snapshot;
    try {
        fin_snapshot = std::make_shared<const FinSnapshot>(std::move(donnees));
    } catch (...) {
        // Those waiting for this build get the failure too; the next caller starts a new build.
        std::lock_guard garde(verrou_);
        if (generation_en_cours_ == generation) en_cours_ = {};
        promesse->set_exception(std::current_exception());
        throw;
    }
    {
        std::lock_guard garde(verrou_);
        // Generations only grow: an older build finishing late never replaces a newer one.
        if (!publiee_ || generation >= generation_publiee_) {
            publiee_ = fin_snapshot;
            generation_publiee_ = generation;
        }
        if (generation_en_cours_ == generation) en_cours_ = {};
    }
    promesse->set_value(fin_snapshot);
    return fin_snapshot;
}

// ---- The copy of the generation read the most ---------------------------------------------------

namespace {

struct Copies {
    std::mutex verrou;
    std::weak_ptr<const FinSnapshot> tenue;  ///< the generation holding the copy
    bool en_cours = false;                   ///< a copy is being written
};

Copies& copies() {
    // Never destroyed: a copy's thread is detached and may still finish while the process exits.
    static Copies* const c = new Copies;
    return *c;
}

}  // namespace

void copier_fin_snapshot(FinSnapshotPartagee fin) {
    if (!fin || fin->taille() < TAILLE_MIN_CORPS_FICHIER) return;
    Copies& c = copies();
    {
        std::lock_guard garde(c.verrou);
        if (c.en_cours || fin->copie() || fin->generation() != derniere_generation()) return;
        c.en_cours = true;
    }
    const auto ecrire = [fin]() noexcept {
        std::shared_ptr<const CorpsFichier> scelle;
        try {
            EcritureCorpsFichier fichier;
            fin->ecrire([&](std::string_view m) { fichier.ajouter(m); });
            scelle = fichier.sceller();
        } catch (...) {
            // No copy: the replies go on from the rows, as they did.
        }
        std::lock_guard garde(copies().verrou);
        Copies& c = copies();
        c.en_cours = false;
        if (!scelle || scelle->taille() != fin->taille()) return;
        const auto tenue = c.tenue.lock();
        // Generations only grow: a copy finished late never takes a newer one's place.
        if (tenue && tenue->generation() > fin->generation()) return;
        if (tenue) tenue->copie_.store(nullptr);
        fin->copie_.store(std::move(scelle));
        c.tenue = fin;
    };
    try {
        std::thread(ecrire).detach();
    } catch (...) {
        // No thread to spare: no copy this time.
        std::lock_guard garde(c.verrou);
        c.en_cours = false;
    }
}

std::pair<std::uint64_t, bool> copie_fin_snapshot_tenue() {
    Copies& c = copies();
    std::lock_guard garde(c.verrou);
    const auto tenue = c.tenue.lock();
    return {tenue && tenue->copie() ? tenue->generation() : 0, c.en_cours};
}

// ---- Rows let go ------------------------------------------------------------------------------

namespace {

/// Rows let go together: born after `naissance`, held by the generations up to `mort`.
struct Lachees {
    std::uint64_t naissance;
    std::uint64_t mort;
    std::size_t octets;
};

/// What a let-go row costs while a generation holds it: its bytes and its object.
std::size_t cout_ligne(const LigneHote& l) {
    return sizeof(LigneHote) + 2 * sizeof(void*) + l.octets.capacity() + (l.id ? l.id->capacity() : 0);
}

struct Registre {
    std::mutex verrou;
    /// In the order noted. `mort` goes down only where a push notes, off the lock, what it let go at its
    /// own generation after a write noted a later one; forgetting then waits for the later one, which
    /// only counts a row longer, never shorter.
    std::deque<Lachees> lachees;
};

Registre& registre() {
    static Registre r;
    return r;
}

/// Entries kept at most: past it the two oldest become one spanning both, which may count a row for
/// a generation that never held it, never the other way.
constexpr std::size_t LACHEES_MAX = 1u << 16;

/// Notes rows by birth, let go while the data were at generation `mort`: a push lets go thousands of
/// rows born with a few pushes and writes. Only counts: a failure here loses nothing, so the steps of
/// a write that must not fail may call it.
template <class Pour>
void noter(Pour&& pour_chaque, std::uint64_t mort = derniere_generation()) noexcept try {
    std::map<std::uint64_t, std::size_t> par_naissance;
    pour_chaque([&](std::uint64_t naissance, std::size_t octets) { par_naissance[naissance] += octets; });
    if (par_naissance.empty()) return;
    Registre& r = registre();
    std::lock_guard garde(r.verrou);
    for (const auto& [naissance, octets] : par_naissance) {
        // A row made after the last generation given is in none of them.
        if (naissance >= mort) continue;
        if (!r.lachees.empty() && r.lachees.back().naissance == naissance && r.lachees.back().mort == mort)
            r.lachees.back().octets += octets;
        else
            r.lachees.push_back({naissance, mort, octets});
    }
    while (r.lachees.size() > LACHEES_MAX) {
        const Lachees a = r.lachees.front();
        r.lachees.pop_front();
        Lachees& b = r.lachees.front();
        b = {std::min(a.naissance, b.naissance), std::max(a.mort, b.mort), a.octets + b.octets};
    }
} catch (...) {
}

}  // namespace

void noter_lignes_lachees(std::span<const LigneTable> lignes) {
    noter([&](auto&& f) {
        for (const auto& l : lignes)
            if (l) f(l->naissance, cout_ligne(*l));
    });
}

void noter_liste_lachee(std::uint64_t naissance, std::size_t octets) {
    noter([&](auto&& f) { f(naissance, octets); });
}

void noter_table_remplacee(const TableHote& ancienne, const VueTable* nouvelle, std::uint64_t mort) {
    const auto& avant = ancienne.lignes();
    const std::vector<LigneTable>* apres = nouvelle ? &nouvelle->rangees() : nullptr;
    noter(
        [&](auto&& f) {
            if (apres != &avant) f(ancienne.naissance_liste(), avant.capacity() * sizeof(LigneTable));
            // The rows at their place first; by identity once one is not (rows reordered or removed).
            std::unordered_set<const LigneHote*> tenues;
            for (std::size_t i = 0; i < avant.size(); ++i) {
                const auto& l = avant[i];
                if (!l || (apres && i < apres->size() && (*apres)[i] == l)) continue;
                if (apres && tenues.empty())
                    for (const auto& n : *apres)
                        if (n) tenues.insert(n.get());
                if (tenues.contains(l.get())) continue;
                f(l->naissance, cout_ligne(*l));
            }
        },
        mort);
}

OctetsEpingles octets_lignes_epinglees(std::span<const std::uint64_t> epinglees) {
    OctetsEpingles resultat;
    resultat.propres.assign(epinglees.size(), 0);
    Registre& r = registre();
    std::lock_guard garde(r.verrou);
    for (const auto& l : r.lachees) {
        // The generations held in (naissance, mort]: they alone may still send these rows.
        const auto debut = std::upper_bound(epinglees.begin(), epinglees.end(), l.naissance);
        const auto fin_ = std::upper_bound(debut, epinglees.end(), l.mort);
        if (debut == fin_) continue;
        resultat.total += l.octets;
        if (fin_ - debut == 1)
            resultat.propres[static_cast<std::size_t>(debut - epinglees.begin())] += l.octets;
    }
    return resultat;
}

void oublier_lignes_lachees_avant(std::uint64_t generation) {
    Registre& r = registre();
    std::lock_guard garde(r.verrou);
    while (!r.lachees.empty() && r.lachees.front().mort < generation) r.lachees.pop_front();
}

std::size_t lignes_lachees_notees() {
    Registre& r = registre();
    std::lock_guard garde(r.verrou);
    return r.lachees.size();
}

}  // namespace zorvel
