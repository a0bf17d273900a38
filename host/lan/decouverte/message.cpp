#include "lan/decouverte/message.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "json/champs.hpp"
#include "json/lecture_bornee.hpp"
#include "texte/utf8.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

char minuscule_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Always returns at least one piece: "" gives one empty piece, and "a||b" gives "a", "" and "b".
std::vector<std::string_view> decouper(std::string_view texte, char separateur) {
    std::vector<std::string_view> morceaux;
    for (;;) {
        const auto position = texte.find(separateur);
        morceaux.push_back(texte.substr(0, position));
        if (position == std::string_view::npos) return morceaux;
        texte.remove_prefix(position + 1);
    }
}

/// Decimal digits only, no sign, no leading zero, value at most `maximum`.
std::optional<unsigned> lire_decimal(std::string_view texte, unsigned maximum) {
    // The five-digit limit comes before `from_chars`, so the value never exceeds 99999 and cannot
    // overflow `unsigned`.
    if (texte.empty() || texte.size() > 5) return std::nullopt;
    if (!std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // "0" passes but "00" and "01" do not, so each number has exactly one accepted spelling.
    if (texte.size() > 1 && texte.front() == '0') return std::nullopt;
    unsigned valeur = 0;
    std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    if (valeur > maximum) return std::nullopt;
    return valeur;
}

bool egaux_sans_casse_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return minuscule_ascii(x) == minuscule_ascii(y);
           });
}

}  // namespace

std::string datagramme_decouverte(std::string_view paquet, std::string_view code) {
    return std::string(PREFIXE_DECOUVERTE) + rogner_espaces_unicode(paquet) + "|" +
           rogner_espaces_unicode(code);
}

std::optional<DemandeDecouverte> lire_demande_decouverte(std::string_view octets) {
    const std::string texte = rogner_espaces_unicode(utf8_avec_remplacement(octets));
    if (!texte.starts_with(PREFIXE_DECOUVERTE)) return std::nullopt;
    // Fields are read from the pieces after the first and second '|'. Missing fields stay empty,
    // and further pieces are ignored.
    const auto morceaux = decouper(texte, '|');
    DemandeDecouverte demande;
    if (morceaux.size() > 1) demande.paquet = rogner_espaces_unicode(morceaux[1]);
    if (morceaux.size() > 2) demande.code = rogner_espaces_unicode(morceaux[2]);
    return demande;
}

bool demande_pour_cet_hote(const DemandeDecouverte& demande, const InfosDecouverte& infos,
                           std::uint64_t maintenant) {
    // An empty package on either side matches any package.
    if (!demande.paquet.empty() && !infos.paquet.empty() &&
        !egaux_sans_casse_ascii(demande.paquet, infos.paquet))
        return false;
    if (demande.code.empty()) return true;
    return std::any_of(infos.codes.begin(), infos.codes.end(), [&](const auto& code) {
        // An expiry of 0 means no expiry. Otherwise a code with expiry 1000 still matches at time
        // 1000 and stops matching at 1001.
        return code.first == demande.code && !(code.second > 0 && code.second < maintenant);
    });
}

std::string construire_reponse_maitre(const InfosDecouverte& infos) {
    return ecrire_json(json{
        {"ok", true},
        {"pkg", infos.paquet},
        {"structure_nom", infos.structure_nom},
        {"url_base", "http://" + infos.ip + ":" + std::to_string(infos.port)},
    });
}

bool est_url_base_ipv4(std::string_view url) {
    constexpr std::string_view SCHEMA = "http://";
    if (!url.starts_with(SCHEMA)) return false;
    url.remove_prefix(SCHEMA.size());
    const auto deux_points = url.find(':');
    if (deux_points == std::string_view::npos) return false;
    const auto octets = decouper(url.substr(0, deux_points), '.');
    if (octets.size() != 4) return false;
    for (const auto octet : octets) {
        if (octet.size() > 3 || !lire_decimal(octet, 255)) return false;
    }
    const auto port = lire_decimal(url.substr(deux_points + 1), 65'535);
    return port && *port != 0;
}

std::optional<std::string> lire_reponse_maitre(std::string_view octets, std::string_view paquet_envoye) {
    std::string texte = rogner_espaces_unicode(utf8_avec_remplacement(octets));
    if (!texte.starts_with('{')) return std::nullopt;
    const auto lue = lire_json_borne(texte);
    if (!lue) return std::nullopt;
    const json& reponse = *lue;
    if (!reponse.is_object() || !est_vrai(reponse, "ok")) return std::nullopt;
    const auto url = lire_texte_opt(reponse, "url_base");
    if (!url || !est_url_base_ipv4(*url)) return std::nullopt;
    const std::string paquet = rogner_espaces_unicode(paquet_envoye);
    if (!paquet.empty()) {
        const auto pkg = lire_texte_opt(reponse, "pkg");
        if (!pkg || !egaux_sans_casse_ascii(*pkg, paquet)) return std::nullopt;
    }
    // The trimmed text itself is returned, not a re-serialisation of the parsed JSON.
    return texte;
}

std::optional<std::string> adresse_diffusion_sous_reseau(std::string_view ip) {
    const auto point = ip.rfind('.');
    if (point == std::string_view::npos || ip == "127.0.0.1") return std::nullopt;
    return std::string(ip.substr(0, point)) + ".255";
}

}  // namespace zorvel
