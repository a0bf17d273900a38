#include "json/lecture_bornee.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "texte/utf8.hpp"

namespace zorvel {

using nlohmann::json;

namespace {

/// A string of the text long enough to be read apart (see lire_json_borne): where its bytes lie
/// between its quotes, and which string of the text it is (keys count), from the first.
struct ChaineLongue {
    std::size_t debut;
    std::size_t fin;
    std::size_t rang;
};

constexpr std::size_t CHAINE_LONGUE = 64 * 1024;

/// One pass over a text: whether its arrays and objects nest at most `profondeur_max` levels, and
/// its long strings.
struct Balayage {
    bool borne = true;
    std::vector<ChaineLongue> longues;
};

Balayage balayer(std::string_view texte, std::size_t profondeur_max) {
    Balayage b;
    std::size_t profondeur = 0;
    bool dans_chaine = false;
    std::size_t debut_chaine = 0;
    std::size_t chaines = 0;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        if (dans_chaine) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                dans_chaine = false;
                if (i - debut_chaine >= CHAINE_LONGUE) b.longues.push_back({debut_chaine, i, chaines});
                ++chaines;
            }
            continue;
        }
        switch (c) {
            case '"':
                dans_chaine = true;
                debut_chaine = i + 1;
                break;
            case '[':
            case '{':
                if (++profondeur > profondeur_max) {
                    b.borne = false;
                    return b;
                }
                break;
            case ']':
            case '}':
                if (profondeur > 0) --profondeur;
                break;
            default:
                break;
        }
    }
    return b;
}

/// Four hexadecimal digits at `i` of `brut`.
std::optional<std::uint32_t> quatre_hex(std::string_view brut, std::size_t i) {
    if (i + 4 > brut.size()) return std::nullopt;
    std::uint32_t valeur = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        const char c = brut[k];
        std::uint32_t chiffre;
        if (c >= '0' && c <= '9')
            chiffre = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            chiffre = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            chiffre = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        valeur = valeur << 4 | chiffre;
    }
    return valeur;
}

}  // namespace

std::optional<std::string> lire_chaine_json(std::string_view brut) {
    std::string sortie;
    sortie.reserve(brut.size());
    for (std::size_t i = 0; i < brut.size();) {
        const auto c = static_cast<unsigned char>(brut[i]);
        if (c >= 0x20 && c < 0x80 && c != '\\' && c != '"') {
            // A run of plain characters, appended at once.
            std::size_t j = i + 1;
            while (j < brut.size()) {
                const auto d = static_cast<unsigned char>(brut[j]);
                if (d < 0x20 || d >= 0x80 || d == '\\' || d == '"') break;
                ++j;
            }
            sortie.append(brut.substr(i, j - i));
            i = j;
        } else if (c >= 0x80) {
            const auto caractere = lire_caractere_utf8(brut, i);
            if (!caractere) return std::nullopt;
            sortie.append(brut.substr(i, caractere->longueur));
            i += caractere->longueur;
        } else if (c < 0x20 || c == '"' || i + 1 >= brut.size()) {
            return std::nullopt;  // a control character, a quote that would have ended the string
        } else {
            const char e = brut[i + 1];
            i += 2;
            switch (e) {
                case '"':
                    sortie.push_back('"');
                    break;
                case '\\':
                    sortie.push_back('\\');
                    break;
                case '/':
                    sortie.push_back('/');
                    break;
                case 'b':
                    sortie.push_back('\b');
                    break;
                case 'f':
                    sortie.push_back('\f');
                    break;
                case 'n':
                    sortie.push_back('\n');
                    break;
                case 'r':
                    sortie.push_back('\r');
                    break;
                case 't':
                    sortie.push_back('\t');
                    break;
                case 'u': {
                    auto point = quatre_hex(brut, i);
                    if (!point) return std::nullopt;
                    i += 4;
                    if (*point >= 0xDC00 && *point <= 0xDFFF) return std::nullopt;
                    if (*point >= 0xD800 && *point <= 0xDBFF) {
                        if (i + 2 > brut.size() || brut[i] != '\\' || brut[i + 1] != 'u') return std::nullopt;
                        const auto bas = quatre_hex(brut, i + 2);
                        if (!bas || *bas < 0xDC00 || *bas > 0xDFFF) return std::nullopt;
                        i += 6;
                        *point = 0x10000 + ((*point - 0xD800) << 10) + (*bas - 0xDC00);
                    }
                    ajouter_utf8(static_cast<char32_t>(*point), sortie);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
    }
    return sortie;
}

bool imbrication_au_plus(std::string_view texte, std::size_t profondeur_max) {
    return balayer(texte, profondeur_max).borne;
}

namespace {

/// A text nested deeper than `profondeur_max`, refused before the library reads it.
ErreurJson trop_profond(std::size_t profondeur_max) {
    return {ErreurJson::Nature::trop_profond,
            "plus de " + std::to_string(profondeur_max) + " niveaux d'imbrication"};
}

/// A syntax error, or a number too large for a double ("1e999" is out_of_range, not a parse_error:
/// left uncaught it ended the process). The reader's own description, without the library's
/// "[json.exception.parse_error.101] " tag.
ErreurJson erreur_de_lecture(const json::exception& e) {
    std::string_view description = e.what();
    if (description.starts_with("[json.exception.")) {
        const auto fin = description.find("] ");
        if (fin != std::string_view::npos) description.remove_prefix(fin + 2);
    }
    return ErreurJson{ErreurJson::Nature::syntaxe, std::string(description)};
}

}  // namespace

std::size_t profondeur_json(const json& valeur) {
    if (!valeur.is_structured()) return 0;
    std::size_t plus_profond = 0;
    for (const auto& element : valeur) plus_profond = std::max(plus_profond, profondeur_json(element));
    return plus_profond + 1;
}

namespace {

/// Builds the tree of a text whose long strings were cut out (left as ""), putting back in their
/// place what they were read as.
class ConstructeurArbre {
public:
    ConstructeurArbre(json& racine, const std::vector<ChaineLongue>& longues, std::vector<std::string>& lues)
        : racine_(racine), longues_(longues), lues_(lues) {}

    bool null() { return placer(nullptr); }
    bool boolean(bool v) { return placer(v); }
    bool number_integer(json::number_integer_t v) { return placer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return placer(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return placer(v); }
    bool string(json::string_t& v) { return placer(chaine(v)); }
    bool binary(json::binary_t& v) { return placer(json::binary(std::move(v))); }
    bool start_object(std::size_t) {
        pile_.push_back(&valeur(json::object()));
        return true;
    }
    bool key(json::string_t& cle) {
        // A key given twice keeps its last value, as the library's reader does.
        element_ = &pile_.back()->get_ref<json::object_t&>()[chaine(cle)];
        return true;
    }
    bool end_object() {
        pile_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        pile_.push_back(&valeur(json::array()));
        return true;
    }
    bool end_array() {
        pile_.pop_back();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

private:
    /// The string read, or the long one read apart that stood where it stands.
    std::string chaine(const json::string_t& lue) {
        const std::size_t rang = rang_++;
        if (suivante_ < longues_.size() && longues_[suivante_].rang == rang)
            return std::move(lues_[suivante_++]);
        return lue;
    }
    template <class V>
    bool placer(V&& v) {
        valeur(json(std::forward<V>(v)));
        return true;
    }
    json& valeur(json v) {
        if (pile_.empty()) return racine_ = std::move(v);
        json& parent = *pile_.back();
        if (parent.is_array()) return parent.get_ref<json::array_t&>().emplace_back(std::move(v));
        return *element_ = std::move(v);
    }

    json& racine_;
    const std::vector<ChaineLongue>& longues_;
    std::vector<std::string>& lues_;
    std::size_t rang_ = 0;
    std::size_t suivante_ = 0;
    std::vector<json*> pile_;
    json* element_ = nullptr;
};

/// A text with long strings, read with each of them apart. The library reads a string into a
/// buffer of its own grown by doubling, keeps every byte it read in a second one for its messages,
/// then copies the string into the tree: a snapshot of 40 MB sent as one argument cost three times
/// its size on top of the text. Read apart, a long string costs what it decodes to. Nothing when
/// the text breaks a rule anywhere: the library then reads it whole and says which and where.
std::optional<json> lire_chaines_a_part(std::string_view texte, const std::vector<ChaineLongue>& longues) {
    std::vector<std::string> lues;
    std::size_t coupes = 0;
    for (const auto& l : longues) {
        auto lue = lire_chaine_json(texte.substr(l.debut, l.fin - l.debut));
        if (!lue) return std::nullopt;
        lues.push_back(std::move(*lue));
        coupes += l.fin - l.debut;
    }
    std::string reste;
    reste.reserve(texte.size() - coupes);
    std::size_t depuis = 0;
    for (const auto& l : longues) {
        reste.append(texte.substr(depuis, l.debut - depuis));
        depuis = l.fin;
    }
    reste.append(texte.substr(depuis));
    try {
        json valeur;
        ConstructeurArbre constructeur(valeur, longues, lues);
        if (!json::sax_parse(reste, &constructeur)) return std::nullopt;
        return valeur;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::expected<json, ErreurJson> lire_json_borne(std::string_view texte, std::size_t profondeur_max) {
    const Balayage balayage = balayer(texte, profondeur_max);
    if (!balayage.borne) return std::unexpected(trop_profond(profondeur_max));
    if (!balayage.longues.empty())
        if (auto lu = lire_chaines_a_part(texte, balayage.longues)) return std::move(*lu);
    try {
        return json::parse(texte);
    } catch (const json::exception& e) {
        return std::unexpected(erreur_de_lecture(e));
    }
}

std::expected<json, ErreurJson> lire_json_borne_filtre(std::string_view texte,
                                                       const json::parser_callback_t& rappel,
                                                       std::size_t profondeur_max) {
    if (!imbrication_au_plus(texte, profondeur_max)) return std::unexpected(trop_profond(profondeur_max));
    try {
        return json::parse(texte, rappel);
    } catch (const json::exception& e) {
        return std::unexpected(erreur_de_lecture(e));
    }
}

}  // namespace zorvel
