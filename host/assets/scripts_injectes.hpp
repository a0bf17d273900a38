#pragma once
// The three scripts the window puts into every page before the page's own scripts, in this order:
// the internal bridge, the public global, and the guard that makes both globals read-only. Their
// SHA-256 hashes are in fichiers_embarques().hashes_scripts, in the same order.

#include <array>
#include <string_view>

namespace zorvel {

std::array<std::string_view, 3> scripts_injectes();

}  // namespace zorvel
