#include "shell/shell.hpp"

namespace zorvel {

namespace {

// The executable's version resource: a section that tools read without running the program
// (`readelf -p .zorvel_version zorvel-farnolt`), since the program reads no option to print it.
[[gnu::used, gnu::section(".zorvel_version")]] const char RESSOURCE_VERSION[] =
    "ProductName=ZORVEL Farnolt Pro\n"
    "FileDescription=ZORVEL Farnolt Pro\n"
    "CompanyName=zorvel\n"
    "FileVersion=2.2.0.0\n"
    "ProductVersion=2.2.0\n";

}  // namespace

std::expected<void, std::string> ConstructeurApplication::construire_et_executer(
    const ContexteApplication& contexte) const {
    if (contexte.fichiers == nullptr) return std::unexpected(std::string("fichiers embarqués absents"));
    return executer_fenetre(contexte, gestionnaire_);
}

}  // namespace zorvel
