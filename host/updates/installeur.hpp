#pragma once
// Downloading, verifying and starting a Windows installer announced by the signed update manifest.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel {

/// "https://[www.]<maker's host>/…", byte for byte; the "/" keeps look-alike longer hosts out.
bool url_installeur_autorisee(std::string_view url);

/// The expected digest trimmed and lower-cased, or nothing when it is not 64 bytes long.
std::optional<std::string> normaliser_empreinte(std::string_view sha256_attendu);

/// The sanitised name, with ".exe" appended unless it already ends so (in any letter case).
std::string nom_installeur(std::string_view nom_fichier);

/// Starts a verified installer without waiting for it; the error is the system's text.
using LanceurInstalleur = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;

/// Tests only: replaces the launch of verified installers; an empty function restores the real one.
void remplacer_lanceur_installeur(LanceurInstalleur lanceur);

/// The command body: checks, download (blocking, up to 180 s), size, "MZ" and SHA-256 checks, launch.
/// Returns ResultatInstalleur as JSON text; every failure is a French error text.
std::expected<std::optional<std::string>, std::string> telecharger_et_lancer_maj_exe(
    const std::string& url, const std::string& nom_fichier, const std::string& sha256_attendu);

}  // namespace zorvel
