#include "assets/fichiers_embarques.hpp"
#include "assets/reglages_editeur.hpp"

namespace zorvel {

std::string politique_securite(const std::vector<std::string>& hashes) {
    const std::string hote(reglages::hote_editeur);
    // The window's own page origin, as the page's policy names it over http and https.
    const std::string fenetre(reglages::schema_fenetre);
    const std::string sources_defaut = "'self' 'unsafe-inline' 'unsafe-eval' data: blob:";
    std::string politique =
        "default-src " + sources_defaut + "; img-src 'self' data: blob:; font-src 'self' data:;" +
        " connect-src 'self' https://" + hote + " https://www." + hote +
        " ipc: http://ipc.localhost https://ipc.localhost http://" + fenetre + ".localhost https://" +
        fenetre + ".localhost http://127.0.0.1:* http://localhost:*" +
        // A collaborator's window reaches the owner's LAN host on another computer, at whatever
        // address discovery found: that port on any address, and nothing wider.
        " http://*:47820";
    // The hashes join the script sources; without a script-src of its own, scripts would follow
    // default-src alone and the hashes would have nowhere to go.
    politique += "; script-src " + sources_defaut;
    for (const auto& hash : hashes) politique += " " + hash;
    return politique;
}

}  // namespace zorvel
