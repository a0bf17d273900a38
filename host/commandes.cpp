/*
 * Checks and runs the page's calls to native commands. TableCommandes maps each name to its
 * definition; lire_arguments turns the page's JSON object into ArgumentsLus using the definition's
 * declared keys and types; aiguiller_commande looks up the name, reads the arguments and runs the
 * body either on the calling thread or as a job on PoolTaches. Unknown names, bad arguments and
 * body exceptions all reach the page through the invocation's settle callback, whose own
 * exceptions are swallowed. The pool's submission and its workers share one mutex, one condition
 * variable and one queue.
 */
#include "commandes.hpp"

#include <cmath>
#include <exception>
#include <stdexcept>

namespace zorvel {

using nlohmann::json;

// ---- ArgumentsLus ----------------------------------------------------------------------------

void ArgumentsLus::ajouter(std::string cle, ValeurArgument valeur) {
    // Keys are appended with no duplicate check; trouver returns the first entry with a key, and
    // entries keep the definition's reading order.
    valeurs_.emplace_back(std::move(cle), std::move(valeur));
}

// A linear search over a short list. A key that is not found means the body asked for something
// its definition never declared.
const ValeurArgument& ArgumentsLus::trouver(std::string_view cle) const {
    for (const auto& [nom, valeur] : valeurs_) {
        if (nom == cle) return valeur;
    }
    throw std::logic_error("argument non déclaré : " + std::string(cle));
}

const std::string& ArgumentsLus::texte(std::string_view cle) const {
    // std::get_if yields null when the variant holds another alternative, so a type mismatch
    // between body and definition throws instead of converting.
    const auto* valeur = std::get_if<std::string>(&trouver(cle));
    if (valeur == nullptr) throw std::logic_error("argument non textuel : " + std::string(cle));
    return *valeur;
}

bool ArgumentsLus::booleen(std::string_view cle) const {
    const auto* valeur = std::get_if<bool>(&trouver(cle));
    if (valeur == nullptr) throw std::logic_error("argument non booléen : " + std::string(cle));
    return *valeur;
}

std::uint16_t ArgumentsLus::u16(std::string_view cle) const {
    const auto* valeur = std::get_if<std::uint16_t>(&trouver(cle));
    if (valeur == nullptr) throw std::logic_error("argument non entier : " + std::string(cle));
    return *valeur;
}

// u16 and entier are distinct alternatives: a key declared u16 cannot be read with entier, and the
// reverse also fails.
std::uint64_t ArgumentsLus::entier(std::string_view cle) const {
    const auto* valeur = std::get_if<std::uint64_t>(&trouver(cle));
    if (valeur == nullptr) throw std::logic_error("argument non entier : " + std::string(cle));
    return *valeur;
}

// ---- TableCommandes --------------------------------------------------------------------------

void TableCommandes::ajouter(DefinitionCommande definition) {
    if (definition.nom.empty()) throw std::invalid_argument("commande sans nom");
    if (!definition.corps) throw std::invalid_argument("commande sans corps : " + definition.nom);
    if (commandes_.contains(definition.nom)) {
        throw std::invalid_argument("commande déjà enregistrée : " + definition.nom);
    }
    // The key is copied out first, so it does not depend on the definition that is moved in the
    // same call.
    auto nom = definition.nom;
    commandes_.emplace(std::move(nom), std::move(definition));
}

const DefinitionCommande* TableCommandes::trouver(std::string_view nom) const {
    // The map's transparent comparator std::less<> lets a string_view be looked up without
    // building a std::string.
    auto trouve = commandes_.find(nom);
    return trouve == commandes_.end() ? nullptr : &trouve->second;
}

std::vector<std::string> TableCommandes::noms() const {
    std::vector<std::string> resultat;
    // Names come out in the map's sorted order, not in registration order.
    for (const auto& [nom, definition] : commandes_) resultat.push_back(nom);
    return resultat;
}

// ---- PoolTaches ------------------------------------------------------------------------------

PoolTaches::PoolTaches(std::size_t maximum) : maximum_(maximum == 0 ? 1 : maximum) {}

PoolTaches::~PoolTaches() {
    {
        // arret_ is set under the lock, so a worker cannot miss it between testing its predicate
        // and going to sleep.
        std::lock_guard verrou(verrou_);
        arret_ = true;
    }
    signal_.notify_all();
    // Workers only return once the queue is empty, so each join also waits for every job still
    // queued.
    for (auto& ouvrier : ouvriers_) ouvrier.join();
}

void PoolTaches::soumettre(std::function<void()> tache) {
    {
        std::lock_guard verrou(verrou_);
        file_.push_back(std::move(tache));
        // A worker is started only when the queue holds more jobs than there are idle workers and
        // the cap allows it. Example: with 2 idle workers and 3 queued jobs after the push, a
        // third worker starts; with 3 idle workers, none does.
        if (inoccupes_ < file_.size() && ouvriers_.size() < maximum_) {
            try {
                ouvriers_.emplace_back([this] { boucle(); });
            } catch (...) {
                // The system refused a thread: with no worker at all the job would never run, so
                // the caller hears of it; otherwise a running worker takes it later.
                if (ouvriers_.empty()) {
                    file_.pop_back();
                    throw;
                }
            }
        }
    }
    // The notification comes after the lock is released, so the woken worker can take the mutex at
    // once; one job needs one worker.
    signal_.notify_one();
}

void PoolTaches::boucle() {
    std::unique_lock verrou(verrou_);
    for (;;) {
        // inoccupes_ counts the workers waiting here, and soumettre reads it to decide whether to
        // start another.
        ++inoccupes_;
        signal_.wait(verrou, [this] { return arret_ || !file_.empty(); });
        --inoccupes_;
        // Jobs already handed over still run at shutdown: each of them owes the page an answer.
        if (file_.empty()) return;
        // The job is taken out of the queue while the lock is still held, so no other worker can
        // take the same job.
        auto tache = std::move(file_.front());
        file_.pop_front();
        // The lock is released while the job runs, so a slow job blocks neither submissions nor
        // the other workers.
        verrou.unlock();
        try {
            tache();
        } catch (...) {
            // The job wrapper settles its own promise; nothing may escape a thread's top.
        }
        verrou.lock();
    }
}

// ---- Reading the arguments -------------------------------------------------------------------

namespace {

std::string erreur_argument(const DefinitionCommande& definition, const std::string& cle,
                            const std::string& detail) {
    return "argument « " + cle + " » invalide pour la commande « " + definition.nom + " » : " + detail;
}

std::string decrire_valeur(const json& valeur) {
    switch (valeur.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("booléen `") + (valeur.get<bool>() ? "true" : "false") + "`";
        case json::value_t::string:
            // The text is shown quoted, and invalid UTF-8 is replaced instead of making dump
            // throw.
            return "texte " + valeur.dump(-1, ' ', false, json::error_handler_t::replace);
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "entier `" + valeur.dump() + "`";
        case json::value_t::number_float:
            return "nombre à virgule `" + valeur.dump() + "`";
        case json::value_t::array:
            return "tableau";
        case json::value_t::object:
            return "objet";
        default:
            return "valeur";
    }
}

/// A text is taken out of `valeur`, not copied: a snapshot's text is megabytes.
std::expected<ValeurArgument, std::string> lire_valeur(json& valeur, TypeArgument type) {
    switch (type) {
        case TypeArgument::texte:
            // get_ref gives the string stored in the JSON, so the move empties it in place rather
            // than copying it.
            if (valeur.is_string()) return std::move(valeur.get_ref<std::string&>());
            return std::unexpected("type invalide : " + decrire_valeur(valeur) + ", texte attendu");
        case TypeArgument::booleen:
            if (valeur.is_boolean()) return valeur.get<bool>();
            return std::unexpected("type invalide : " + decrire_valeur(valeur) + ", booléen attendu");
        case TypeArgument::u16:
            // Range checks come before the cast. Example: 47820 passes, while 65536 and -1 are
            // refused by both branches.
            if (valeur.is_number_unsigned() && valeur.get<std::uint64_t>() <= 65535) {
                return static_cast<std::uint16_t>(valeur.get<std::uint64_t>());
            }
            if (valeur.is_number_integer() && !valeur.is_number_unsigned()) {
                auto entier = valeur.get<std::int64_t>();
                if (entier >= 0 && entier <= 65535) return static_cast<std::uint16_t>(entier);
            }
            // A float such as 47820.0 is refused too: the page must send an integer.
            return std::unexpected("valeur invalide : " + decrire_valeur(valeur) +
                                   ", entier non signé de 16 bits attendu");
        case TypeArgument::entier: {
            // Past 2^53 a page's number is no longer the integer it meant.
            constexpr std::uint64_t MAX = (std::uint64_t{1} << 53) - 1;
            // MAX is 9007199254740991: that value is accepted and 9007199254740992 is refused.
            if (valeur.is_number_unsigned() && valeur.get<std::uint64_t>() <= MAX)
                return valeur.get<std::uint64_t>();
            if (valeur.is_number_integer() && !valeur.is_number_unsigned() &&
                valeur.get<std::int64_t>() >= 0 &&
                static_cast<std::uint64_t>(valeur.get<std::int64_t>()) <= MAX)
                return static_cast<std::uint64_t>(valeur.get<std::int64_t>());
            return std::unexpected("valeur invalide : " + decrire_valeur(valeur) + ", nombre entier attendu");
        }
    }
    // Reached only for a TypeArgument value outside the four named ones.
    return std::unexpected("type d'argument inconnu");
}

}  // namespace

// The JSON is taken by value so lire_valeur can move texts out of it. Keys the page sends that are
// not declared are ignored.
std::expected<ArgumentsLus, std::string> lire_arguments(const DefinitionCommande& definition,
                                                        json arguments) {
    json vide = json::object();
    // An array, null or number is read as an empty object, so its first declared key then fails as
    // missing.
    json& objet = arguments.is_object() ? arguments : vide;
    ArgumentsLus lus;
    // Keys are read in the definition's order, and the first failure stops reading.
    for (const auto& attendu : definition.arguments) {
        auto trouve = objet.find(attendu.cle);
        if (trouve == objet.end()) {
            return std::unexpected(erreur_argument(definition, attendu.cle,
                                                   "la clé requise « " + attendu.cle + " » est absente"));
        }
        auto valeur = lire_valeur(*trouve, attendu.type);
        if (!valeur) return std::unexpected(erreur_argument(definition, attendu.cle, valeur.error()));
        lus.ajouter(attendu.cle, std::move(*valeur));
    }
    return lus;
}

// ---- Dispatching -----------------------------------------------------------------------------

namespace {

// One boundary for every body: an exception becomes the call's error instead of escaping.
ResultatCommande executer_corps(const DefinitionCommande& definition, const ArgumentsLus& arguments,
                                ContexteCommande& contexte, const std::string& prefixe_exception) {
    // std::exception gives its message; anything else becomes "erreur inconnue", so no body
    // exception reaches the dispatcher or a pool thread.
    try {
        return definition.corps(arguments, contexte);
    } catch (const std::exception& erreur) {
        return std::unexpected(prefixe_exception + erreur.what());
    } catch (...) {
        return std::unexpected(prefixe_exception + "erreur inconnue");
    }
}

void regler_sans_exception(const RegleurPromesse& regler, ResultatCommande resultat) {
    try {
        regler(std::move(resultat));
    } catch (...) {
        // A page that went away cannot be answered; the dispatcher must survive it.
    }
}

void soumettre_job(const DefinitionCommande& definition_ref, ContexteCommande& contexte, PoolTaches& pool,
                   Invocation invocation) {
    // The job holds a pointer into the table and a reference to the context, so both must outlive
    // the job.
    const DefinitionCommande* definition = &definition_ref;
    pool.soumettre([definition, &contexte, arguments = std::move(invocation.arguments),
                    regler = std::move(invocation.regler)]() mutable {
        // The lambda is mutable so the captured JSON can be moved here; argument errors therefore
        // surface on the pool thread, just like body errors.
        auto lus = lire_arguments(*definition, std::move(arguments));
        if (!lus) {
            regler_sans_exception(regler, std::unexpected(lus.error()));
            return;
        }
        regler_sans_exception(regler,
                              executer_corps(*definition, *lus, contexte, definition->prefixe_interruption));
    });
}

}  // namespace

bool aiguiller_commande(const TableCommandes& table, ContexteCommande& contexte, PoolTaches& pool,
                        Invocation invocation) {
    // The lookup is an exact, case-sensitive match on the name.
    const DefinitionCommande* definition = table.trouver(invocation.nom);
    if (definition == nullptr) {
        regler_sans_exception(invocation.regler,
                              std::unexpected("commande « " + invocation.nom + " » introuvable"));
        return false;
    }

    if (definition->mode == ModeExecution::fil_principal) {
        // On the main thread the arguments are read and the body runs before this call returns.
        auto arguments = lire_arguments(*definition, std::move(invocation.arguments));
        if (!arguments) {
            regler_sans_exception(invocation.regler, std::unexpected(arguments.error()));
            return true;
        }
        regler_sans_exception(invocation.regler,
                              executer_corps(*definition, *arguments, contexte, "Erreur interne : "));
        return true;
    }

    // Asynchronous: the arguments are read inside the job, as the run time does, with the same
    // rejections; a job that dies reports the command's interruption text.
    auto regler = invocation.regler;
    try {
        soumettre_job(*definition, contexte, pool, std::move(invocation));
    } catch (const std::exception& erreur) {
        // Example: with no worker running and the system refusing to start a thread, the page
        // receives the interruption prefix followed by the system_error text.
        regler_sans_exception(regler, std::unexpected(definition->prefixe_interruption + erreur.what()));
    }
    return true;
}

json resultat_en_json(const ResultatCommande& resultat) {
    if (!resultat) return json{{"ok", false}, {"erreur", resultat.error()}};
    // A success carrying text gives the string; a success with no value gives JSON null.
    return json{{"ok", true}, {"valeur", resultat->has_value() ? json(**resultat) : json(nullptr)}};
}

}  // namespace zorvel
