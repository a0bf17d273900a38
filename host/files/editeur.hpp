#pragma once
// The maker's host names, fixed at build time from the shared settings file (config/editeur.json).

#include <optional>
#include <string>
#include <string_view>

namespace zorvel {

/// WhatsApp's short click-to-chat host: the only messaging links the application hands to the system.
std::string_view hote_clic_discussion();

/// The maker's host (web site and update service), without scheme or "www.".
std::string hote_editeur();

/// Tests only: points the maker's host elsewhere (a loopback server); `std::nullopt` restores the built-in
/// one.
void remplacer_hote_editeur(std::optional<std::string> hote);

}  // namespace zorvel
