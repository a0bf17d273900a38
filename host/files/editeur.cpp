/*
 * Supplies the maker's host and the click-to-chat host from build-time macros, so a build without
 * either fails to compile. A mutex-guarded optional lets tests replace the maker's host while it
 * runs; the click-to-chat host cannot be changed.
 */
#include "files/editeur.hpp"

#include <mutex>

#ifndef ZORVEL_HOTE_EDITEUR
#error "ZORVEL_HOTE_EDITEUR must come from the build settings"
#endif
#ifndef ZORVEL_HOTE_CLIC_DISCUSSION
#error "ZORVEL_HOTE_CLIC_DISCUSSION must come from the build settings"
#endif

namespace zorvel {
namespace {

std::mutex verrou_hote;
std::optional<std::string> hote_test;

}  // namespace

std::string_view hote_clic_discussion() { return ZORVEL_HOTE_CLIC_DISCUSSION; }

std::string hote_editeur() {
    std::lock_guard verrou(verrou_hote);
    // An empty optional means no replacement, so the macro value is returned.
    return hote_test.value_or(ZORVEL_HOTE_EDITEUR);
}

void remplacer_hote_editeur(std::optional<std::string> hote) {
    std::lock_guard verrou(verrou_hote);
    hote_test = std::move(hote);
}

}  // namespace zorvel
