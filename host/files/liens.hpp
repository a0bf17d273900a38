#pragma once
// Opening outside links in the system's browser: only WhatsApp click-to-chat and the maker's site.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel {

/// True when `url` begins with an allowed prefix (byte for byte, case-sensitive) and holds only
/// visible ASCII (0x21–0x7E), so no blank, control byte or line break reaches the opener.
bool lien_externe_autorise(std::string_view url);

/// Opens an allowed link with the system's opener without waiting for it; refuses any other link.
std::expected<std::optional<std::string>, std::string> ouvrir_url_externe(const std::string& url);

}  // namespace zorvel
