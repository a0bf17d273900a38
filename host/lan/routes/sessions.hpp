#pragma once
// Collaborators' sessions: what host a device reached, the salt for hashing a PIN, log-in (with the
// first access), log-out, reconnection from a stored secret, and the bearer check of the data routes.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lan/etat.hpp"
#include "lan/http/reponse.hpp"
#include "lan/http/requete.hpp"
#include "lan/http/routes.hpp"

namespace zorvel {

struct PorteurVerifie {
    nlohmann::json compte;    ///< a copy of the caller's account as the host holds it now
    std::size_t session = 0;  ///< position of the session in `sessions`
};

/// The bearer check; its refusals are the 401 texts a device shows. It marks a session revoked when
/// it finds it past its 24 hours, idle over five minutes or its account inactive, and moves the last
/// activity of an accepted one to now. It writes no state file.
std::expected<PorteurVerifie, std::string> verifier_session_porteur(EtatHoteWifi& etat,
                                                                    std::string_view jeton);

/// The bearer check as a route's check before its body: 401 {"erreur": its text, "ok": false}.
std::optional<ReponseWifi> refus_porteur(EtatHoteWifi& etat, std::string_view jeton);

/// GET /api/wifi/info, GET /api/wifi/salt, POST /api/wifi/login, /logout and /reconnexion.
void enregistrer_routes_sessions(TableRoutes& table);

}  // namespace zorvel
