#pragma once
// Invitation codes as the host reads them: which invitation a code designates when several carry
// it, whether it can still serve, and whose it is.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace zorvel {

/// Still usable to join: neither "consommee" nor "annulee", and its `expire_le_ms` (when a positive
/// integer) not passed. "expiree" is only a mark: the time decides.
bool invitation_utilisable(const nlohmann::json& invitation, std::uint64_t maintenant);

/// The invitation a presented code designates: the first usable one holding exactly `code`, else
/// the first holding it (whose `statut` tells why it cannot serve), else null. Codes are compared in
/// constant time.
nlohmann::json* trouver_invitation(std::vector<nlohmann::json>& invitations, std::string_view code,
                                   std::uint64_t maintenant);

/// Writes `statut` on every invitation of `code` made for `compte`: another account's invitation
/// that happens to carry the same code is left alone. True when at least one was written.
bool marquer_invitations_du_compte(std::vector<nlohmann::json>& invitations, std::string_view code,
                                   const nlohmann::json& compte, const char* statut);

}  // namespace zorvel
