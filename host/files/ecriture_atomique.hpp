#pragma once
// Writing a file so that readers only ever see the old content or the whole new content.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace zorvel {

/// Writes `octets` to a fresh temporary file beside `chemin`, flushes it to disk and renames it over
/// `chemin`. On failure the temporary file is removed, any previous file at `chemin` is left whole, and
/// the error is the system's text ("… (os error N)").
std::expected<void, std::string> ecrire_fichier_atomique(const std::filesystem::path& chemin,
                                                         std::span<const std::uint8_t> octets);

}  // namespace zorvel
