#pragma once
// Fetching the update manifest from the maker's update service with the system's curl.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/plateforme.hpp"

namespace zorvel {

/// The four addresses the manifest may be fetched from (with or without "www.", REST path or
/// query-string route), as prefixes.
bool url_manifeste_autorisee(std::string_view url);

/// Turns curl's run into the ReponseManifeste JSON text {"body","error","status"}: a started curl
/// (`sortie`) or the system's text when it could not start.
std::string reponse_manifeste(const std::expected<plateforme::SortieProgramme, std::string>& execution);

/// The `error` of a ReponseManifeste when the machine has no route out at all (curl is not started).
inline constexpr std::string_view kErreurSansRoute = "Aucune route réseau vers Internet sur cet appareil.";

/// The command body: refuses any address outside the maker's manifest routes; answers at once with
/// `kErreurSansRoute` when the maker's host is not this machine and no route leads out; else runs curl
/// (blocking, up to 12 s) and returns ReponseManifeste as JSON text. A failed request is
/// a value, not an error.
std::expected<std::optional<std::string>, std::string> verifier_manifeste_maj_http(const std::string& url);

}  // namespace zorvel
