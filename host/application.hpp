#pragma once
// The start-up order shared by the application and the test harness: the managed state, the full
// command table and the embedded files, then the shell context on a thread with an 8 MiB stack.

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "assets/fichiers_embarques.hpp"
#include "commandes.hpp"
#include "lan/etat.hpp"

namespace zorvel {

/// Every command of every domain; a domain adds its registration here.
TableCommandes table_des_commandes();

/// What the host holds for the life of the process. `wifi` is never replaced; the table and the
/// files are read-only once built. Declared before the pool, so jobs still running at exit end first.
struct EtatApplication {
    WifiRuntime wifi;
    TableCommandes table;
    const FichiersEmbarques& fichiers;
};

/// Start-up steps 2 to 6: the running flag false, the host state at its start-up values, the
/// command table and the embedded-asset value. Throws when a registration is refused.
EtatApplication preparer_application();

/// The stack of the thread that builds the shell context.
inline constexpr std::size_t PILE_FIL_CONTEXTE = 8'388'608;

/// Runs `corps` on a new thread with a stack of `pile` bytes and waits for it. The error is
/// "unable to create thread with 8MiB stack: <system error>" when the thread cannot start, or the
/// thread's failure.
std::expected<void, std::string> executer_sur_fil(std::size_t pile, const std::function<void()>& corps);

/// Every start-up failure: the message on standard error, then exit status 101.
[[noreturn]] void echec_demarrage(std::string_view message);

}  // namespace zorvel
