/*
 * Checks an outside link against two https prefixes and a visible-ASCII rule, then hands it to
 * xdg-open as one detached argument. ouvrir_url_externe checks the link before launching, so a
 * refused link starts nothing.
 */
#include "files/liens.hpp"

#include <algorithm>

#include "files/editeur.hpp"
#include "platform/plateforme.hpp"

namespace zorvel {

bool lien_externe_autorise(std::string_view url) {
    // Built on each call, so a host set through remplacer_hote_editeur applies at once.
    const std::string prefixes[] = {
        "https://" + std::string(hote_clic_discussion()) + "/",
        "https://www." + hote_editeur() + "/",
    };
    const bool prefixe_ok =
        std::ranges::any_of(prefixes, [&](const std::string& p) { return url.starts_with(p); });
    const bool visible = std::ranges::all_of(url, [](char c) { return c >= 0x21 && c <= 0x7E; });
    return prefixe_ok && visible;
}

std::expected<std::optional<std::string>, std::string> ouvrir_url_externe(const std::string& url) {
    if (!lien_externe_autorise(url)) {
        return std::unexpected(std::string(
            "Seule l'ouverture de WhatsApp à votre demande ou du site officiel ZORVEL est autorisée."));
    }
    // One argument, no shell: "&", "$(…)" or backquotes in the link stay plain characters.
    if (auto lance = plateforme::lancer_detache({"xdg-open", url}); !lance) {
        return std::unexpected("Ouverture externe impossible : " + lance.error());
    }
    // Success carries no value, because the opener is launched and not waited for.
    return std::nullopt;
}

}  // namespace zorvel
