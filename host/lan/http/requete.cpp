/*
 * Reads one HTTP request head into a RequeteWifi and gathers the body after it.
 * LecteurRequete::recevoir buffers bytes until it finds the blank line, then calls
 * analyser_tete_requete. From there it either stops at Etat::tete_lue, until the caller picks
 * lire_corps or sans_corps, or goes straight on to Etat::corps. Bytes are appended to `corps`
 * until `longueur` is reached, and terminer ends a request whose peer sends no more. The free
 * helpers decode query parameters and read Content-Length values.
 */
#include "lan/http/requete.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "texte/pourcent.hpp"
#include "texte/utf8.hpp"

namespace zorvel {

namespace {

constexpr std::string_view FIN_TETE = "\r\n\r\n";
// The host's tags are 34 characters; a longer value can only be someone else's.
constexpr std::size_t TAILLE_MAX_ETIQUETTE = 64;

bool est_blanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view rogner(std::string_view s) {
    while (!s.empty() && est_blanc(s.front())) s.remove_prefix(1);
    while (!s.empty() && est_blanc(s.back())) s.remove_suffix(1);
    return s;
}

// Only A–Z change; header names are then compared with lower-case literals, and other bytes stay
// untouched.
std::string minuscules_ascii(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Runs of blanks count as one separator and empty words are never kept: "GET  /a  HTTP/1.1" gives
// three words.
std::vector<std::string_view> mots(std::string_view ligne) {
    std::vector<std::string_view> resultat;
    std::size_t i = 0;
    while (i < ligne.size()) {
        while (i < ligne.size() && est_blanc(ligne[i])) ++i;
        const std::size_t debut = i;
        while (i < ligne.size() && !est_blanc(ligne[i])) ++i;
        if (i > debut) resultat.push_back(ligne.substr(debut, i - debut));
    }
    return resultat;
}

}  // namespace

std::string decoder_composant_url(std::string_view texte) {
    return utf8_avec_remplacement(decoder_pourcent(texte, true));
}

std::string lire_parametre_requete(std::string_view chaine_requete, std::string_view nom) {
    std::size_t debut = 0;
    // `<=` lets a trailing empty piece be checked, and ends once `debut` passes the end. In
    // "a=1&b=2", `b` gives "2". A piece without "=" never matches, even when it equals `nom`.
    while (debut <= chaine_requete.size()) {
        std::size_t fin = chaine_requete.find('&', debut);
        if (fin == std::string_view::npos) fin = chaine_requete.size();
        const std::string_view morceau = chaine_requete.substr(debut, fin - debut);
        if (const auto egal = morceau.find('=');
            egal != std::string_view::npos && morceau.substr(0, egal) == nom)
            return decoder_composant_url(morceau.substr(egal + 1));
        debut = fin + 1;
    }
    return {};
}

std::uint64_t lire_longueur_annoncee(std::string_view valeur) {
    valeur = rogner(valeur);
    if (!valeur.empty() && valeur.front() == '+') valeur.remove_prefix(1);
    if (valeur.empty()) return 0;
    std::uint64_t n = 0;
    for (const char c : valeur) {
        if (c < '0' || c > '9') return 0;
        const auto chiffre = static_cast<std::uint64_t>(c - '0');
        // Overflow check before multiplying: "18446744073709551616" returns 0. So does any other
        // character, as in "-1" or "12a".
        if (n > (UINT64_MAX - chiffre) / 10) return 0;  // beyond 64 bits
        n = n * 10 + chiffre;
    }
    return n;
}

std::uint64_t lire_longueur_contenu(std::string_view valeur) {
    return std::min(lire_longueur_annoncee(valeur), limites_http::TAILLE_MAX_CORPS);
}

std::optional<RequeteWifi> analyser_tete_requete(std::string_view tete_octets) {
    // Every view made below points into this local copy. Each field is copied into its own string
    // before return, so no view outlives it.
    const std::string tete = utf8_avec_remplacement(tete_octets);
    std::vector<std::string_view> lignes;
    std::string_view reste = tete;
    // Splits on LF and drops a trailing CR, so bare-LF heads parse too. The blank line itself has
    // no ':' and is skipped with the others.
    while (!reste.empty()) {
        std::size_t fin = reste.find('\n');
        std::string_view ligne = reste.substr(0, fin);
        if (!ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
        lignes.push_back(ligne);
        if (fin == std::string_view::npos) break;
        reste.remove_prefix(fin + 1);
    }
    if (lignes.empty()) return std::nullopt;

    const auto premiers = mots(lignes.front());
    if (premiers.size() < 2) return std::nullopt;
    RequeteWifi requete;
    requete.methode = std::string(premiers[0]);
    const std::string_view cible = premiers[1];
    // Only the path is decoded here. The query stays raw so that each parameter is decoded alone,
    // and an encoded "&" inside a value cannot split it.
    const auto question = cible.find('?');
    requete.chemin_requete = decoder_composant_url(cible.substr(0, question));
    if (question != std::string_view::npos) requete.chaine_requete = std::string(cible.substr(question + 1));

    std::optional<std::string_view> longueur_vue;
    for (std::size_t i = 1; i < lignes.size(); ++i) {
        const auto deux_points = lignes[i].find(':');
        if (deux_points == std::string_view::npos) continue;
        const std::string nom = minuscules_ascii(rogner(lignes[i].substr(0, deux_points)));
        const std::string_view valeur = rogner(lignes[i].substr(deux_points + 1));
        if (nom == "authorization") {
            // Only "Bearer " and "bearer ": any other scheme carries no session token.
            if (valeur.size() >= 7 && (valeur.starts_with("Bearer ") || valeur.starts_with("bearer ")))
                requete.jeton_porteur = std::string(rogner(valeur.substr(7)));
        } else if (nom == "if-none-match") {
            if (valeur.size() <= TAILLE_MAX_ETIQUETTE) requete.etiquette_connue = std::string(valeur);
        } else if (nom == "content-length") {
            // The trimmed texts are compared, not their numbers: "10" then "010" is ambiguous,
            // while the same value twice is not.
            if (longueur_vue && *longueur_vue != valeur) requete.cadrage_ambigu = true;
            longueur_vue = valeur;
            requete.longueur_annoncee = lire_longueur_annoncee(valeur);
            // The announced value is kept whole, so a route can refuse a body too large for it.
            // `longueur` is the cut value, and only that many bytes are ever read.
            requete.longueur = std::min(requete.longueur_annoncee, limites_http::TAILLE_MAX_CORPS);
        } else if (nom == "transfer-encoding") {
            // This host reads no chunked body: whatever its length says, it cannot be trusted.
            requete.cadrage_ambigu = true;
        }
    }
    return requete;
}

LecteurRequete::Etat LecteurRequete::recevoir(std::string_view octets) {
    if (etat_ == Etat::tete) {
        // Only the new bytes and the three before them can complete the blank line.
        const std::size_t depart = tampon_.size() >= 3 ? tampon_.size() - 3 : 0;
        tampon_.append(octets);
        const auto trouve = tampon_.find(FIN_TETE, depart);
        if (trouve == std::string::npos) {
            // Measured on everything buffered, so one large read with no blank line in it is
            // dropped at once.
            if (tampon_.size() > limites_http::TAILLE_MAX_TETE) etat_ = Etat::abandon;
            return etat_;
        }
        const std::size_t fin_tete = trouve + FIN_TETE.size();
        auto requete = analyser_tete_requete(std::string_view(tampon_).substr(0, fin_tete));
        if (!requete) {
            etat_ = Etat::abandon;
            return etat_;
        }
        requete_ = std::move(*requete);
        // Refused before any body byte is read, so `corps` stays empty.
        if (requete_.cadrage_ambigu) {
            etat_ = Etat::refus;
            return etat_;
        }
        if (arret_apres_tete_) {
            tampon_.erase(0, fin_tete);
            etat_ = Etat::tete_lue;
            return etat_;
        }
        // `octets` now points into `tampon_`: it is appended to `corps` below before `tampon_` is
        // released, and that order must hold.
        octets = std::string_view(tampon_).substr(fin_tete);
        etat_ = Etat::corps;
    }
    if (etat_ == Etat::tete_lue) {
        // Bytes given before the caller decided: kept, at most what a body may hold.
        if (tampon_.size() + octets.size() <= requete_.longueur) tampon_.append(octets);
        return etat_;
    }
    if (etat_ == Etat::corps) {
        // `corps` never exceeds `longueur`, so this cannot wrap. With `longueur` 10, 6 bytes held
        // and a piece of 8, 4 are taken and the request is complete. A `longueur` of 0 completes
        // at once.
        const auto manque = static_cast<std::size_t>(requete_.longueur - requete_.corps.size());
        requete_.corps.append(octets.substr(0, std::min(manque, octets.size())));
        if (requete_.corps.size() >= requete_.longueur) etat_ = Etat::complete;
        if (!tampon_.empty()) std::string().swap(tampon_);  // the head is parsed: its bytes go
    }
    return etat_;
}

LecteurRequete::Etat LecteurRequete::lire_corps() {
    if (etat_ != Etat::tete_lue) return etat_;
    etat_ = Etat::corps;
    std::string deja;
    // The early bytes move to a local string, so the body is appended from them while `tampon_` is
    // freed. The reserve is at most TAILLE_MAX_CORPS, since `longueur` was already cut.
    deja.swap(tampon_);
    requete_.corps.reserve(static_cast<std::size_t>(requete_.longueur));
    return recevoir(deja);
}

LecteurRequete::Etat LecteurRequete::sans_corps() {
    if (etat_ != Etat::tete_lue) return etat_;
    // Swapping with an empty string releases the buffer's capacity, which clear would keep.
    std::string().swap(tampon_);
    requete_.corps.clear();
    etat_ = Etat::complete;
    return etat_;
}

LecteurRequete::Etat LecteurRequete::terminer() {
    // Etat::tete_lue, abandon, refus and complete are returned unchanged.
    if (etat_ == Etat::corps) etat_ = Etat::complete;  // a short body goes on with what arrived
    if (etat_ == Etat::tete) etat_ = Etat::abandon;
    return etat_;
}

}  // namespace zorvel
