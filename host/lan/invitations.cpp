/*
 * Decides which stored invitation a presented code designates and marks invitations as used or
 * cancelled. Every code comparison goes through secrets_egaux. trouver_invitation prefers a match
 * that invitation_utilisable accepts and falls back to the first match of any status.
 * marquer_invitations_du_compte writes a status only on invitations that invitation_du_compte ties
 * to the given account.
 */
#include "lan/invitations.hpp"

#include "crypto/empreintes.hpp"
#include "json/champs.hpp"
#include "lan/etat.hpp"
#include "lan/identifiants.hpp"

namespace zorvel {

using nlohmann::json;

bool invitation_utilisable(const json& invitation, std::uint64_t maintenant) {
    const auto statut = lire_texte(invitation, "statut");
    if (statut == "consommee" || statut == "annulee") return false;
    const auto expire = lire_entier(invitation, "expire_le_ms");
    // Expiry counts only when present and positive, so zero means no expiry. With expire_le_ms
    // 1000, the invitation is still usable at 1000 and no longer at 1001.
    return !(expire && *expire > 0 && *expire < maintenant);
}

namespace {

/// Made for `compte`: by `collaborateur_id` when the invitation names one, else by its identifier in
/// any letter case; an invitation that names neither is nobody's.
bool invitation_du_compte(const json& invitation, const json& compte) {
    const auto collaborateur = lire_texte(invitation, "collaborateur_id");
    // A named collaborator decides alone: the identifier is then not consulted, even if it
    // matches.
    if (!collaborateur.empty()) return collaborateur == lire_texte(compte, "id");
    const auto identifiant = minuscules_unicode(lire_texte(invitation, "identifiant"));
    // An empty identifier never matches, so an invitation without one is not tied to an account
    // that also has none.
    return !identifiant.empty() && identifiant == minuscules_unicode(lire_texte(compte, "identifiant"));
}

}  // namespace

json* trouver_invitation(std::vector<json>& invitations, std::string_view code, std::uint64_t maintenant) {
    json* premiere = nullptr;
    for (auto& invitation : invitations) {
        const auto code_i = lire_texte_opt(invitation, "code");
        // Entries without a text code are skipped.
        if (!code_i || !secrets_egaux(*code_i, code)) continue;
        if (invitation_utilisable(invitation, maintenant)) return &invitation;
        // The first unusable match is kept so the caller can read its statut.
        if (!premiere) premiere = &invitation;
    }
    return premiere;
}

bool marquer_invitations_du_compte(std::vector<json>& invitations, std::string_view code, const json& compte,
                                   const char* statut) {
    bool une = false;
    for (auto& invitation : invitations) {
        // Non-object entries are skipped, so the statut write below only ever meets objects.
        if (!invitation.is_object() || !invitation_du_compte(invitation, compte)) continue;
        const auto code_i = lire_texte_opt(invitation, "code");
        if (code_i && secrets_egaux(*code_i, code)) {
            // Every matching invitation of the account is marked, not only the first.
            invitation["statut"] = statut;
            une = true;
        }
    }
    return une;
}

}  // namespace zorvel
