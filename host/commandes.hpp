#pragma once
// The native command dispatcher: the page's only way into the host. One table, filled by each domain
// beside its own code (enregistrer_commandes_lan, enregistrer_commandes_fichiers,
// enregistrer_commandes_mises_a_jour), read by the window and by the test harness alike.
//
// This library knows nothing of the domains: the managed state and the embedded files are only
// forward-declared, and the bodies receive them through ContexteCommande.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace zorvel {

struct WifiRuntime;        // host/lan/etat.hpp
struct FichiersEmbarques;  // host/assets/fichiers_embarques.hpp

/// A body's result: a text value, null (no value), or the French error text the page receives.
using ResultatCommande = std::expected<std::optional<std::string>, std::string>;

/// The JSON kinds an argument may have: a string, true/false, an integer from 0 to 65,535, or a whole
/// number from 0 to 2^53 − 1 (the integers a page's numbers hold exactly).
enum class TypeArgument { texte, booleen, u16, entier };

struct ArgumentAttendu {
    std::string cle;  ///< the camelCase key of the page's argument object
    TypeArgument type;
};

using ValeurArgument = std::variant<std::string, bool, std::uint16_t, std::uint64_t>;

/// The arguments of one call, already checked against the table, in the table's order.
/// Asking for a key the table does not declare (or with another type) is a programming error and
/// throws std::logic_error.
class ArgumentsLus {
public:
    void ajouter(std::string cle, ValeurArgument valeur);
    const std::string& texte(std::string_view cle) const;
    bool booleen(std::string_view cle) const;
    std::uint16_t u16(std::string_view cle) const;
    std::uint64_t entier(std::string_view cle) const;

private:
    const ValeurArgument& trouver(std::string_view cle) const;
    std::vector<std::pair<std::string, ValeurArgument>> valeurs_;
};

/// What the host hands to every body besides the page's arguments. Both referents outlive the
/// dispatcher and every job it started (the owner destroys the pool first).
struct ContexteCommande {
    WifiRuntime& wifi;
    const FichiersEmbarques& fichiers;
};

enum class ModeExecution {
    fil_principal,  ///< runs to its end inside the dispatcher call
    asynchrone,     ///< runs as one blocking job on the pool; the call returns at once
};

using CorpsCommande = std::function<ResultatCommande(const ArgumentsLus&, ContexteCommande&)>;

struct DefinitionCommande {
    std::string nom;
    std::vector<ArgumentAttendu> arguments;  ///< in reading order
    ModeExecution mode = ModeExecution::fil_principal;
    CorpsCommande corps;
    /// Asynchronous commands only: the text put before the exception's text when the job dies,
    /// "Découverte interrompue : " or "Tâche interrompue : ".
    std::string prefixe_interruption = "Tâche interrompue : ";
};

/// The command table: exact, case-sensitive names; a second command of the same name is refused.
class TableCommandes {
public:
    /// Throws std::invalid_argument for a duplicate or empty name, or a definition without a body.
    void ajouter(DefinitionCommande definition);
    const DefinitionCommande* trouver(std::string_view nom) const;
    std::vector<std::string> noms() const;

private:
    std::map<std::string, DefinitionCommande, std::less<>> commandes_;
};

/// The pool of blocking jobs for the asynchronous commands. Workers are started on demand up to
/// `maximum`, so slow jobs (a download of up to 180 s) do not hold back each other. The destructor
/// waits for the jobs already handed over.
class PoolTaches {
public:
    explicit PoolTaches(std::size_t maximum = 16);
    ~PoolTaches();
    PoolTaches(const PoolTaches&) = delete;
    PoolTaches& operator=(const PoolTaches&) = delete;

    void soumettre(std::function<void()> tache);

private:
    void boucle();
    std::mutex verrou_;
    std::condition_variable signal_;
    std::deque<std::function<void()>> file_;
    std::vector<std::thread> ouvriers_;
    std::size_t inoccupes_ = 0;
    std::size_t maximum_;
    bool arret_ = false;
};

/// Settles the page's promise: called exactly once per call, on the caller's thread for main-thread
/// commands and on a pool thread for asynchronous ones (the window moves it to its main loop).
using RegleurPromesse = std::function<void(ResultatCommande)>;

struct Invocation {
    std::string nom;
    nlohmann::json arguments;  ///< the page's argument object; anything but an object reads as {}
    RegleurPromesse regler;
};

/// Dispatches one call: exact name match, arguments read in the table's order (the first faulty one
/// ends the call and the body does not run), then the body, on this thread or on the pool.
/// Every call is settled exactly once. Returns false when the name is unknown (the call is then
/// settled with the not-found text naming the command).
bool aiguiller_commande(const TableCommandes& table, ContexteCommande& contexte, PoolTaches& pool,
                        Invocation invocation);

/// Reads the arguments of `definition` out of `arguments` (texts are moved out, not copied); the
/// error is the text the page receives.
std::expected<ArgumentsLus, std::string> lire_arguments(const DefinitionCommande& definition,
                                                        nlohmann::json arguments);

/// The settled value as the bridges carry it: {"ok":true,"valeur":<string|null>} or
/// {"ok":false,"erreur":"<text>"}.
nlohmann::json resultat_en_json(const ResultatCommande& resultat);

}  // namespace zorvel
