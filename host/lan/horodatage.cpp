/*
 * Renders the platform's millisecond clock as an ISO 8601 UTC timestamp with milliseconds: a
 * reading of 90061001 gives 1970-01-02T01:01:01.001Z, one day and 3661001 ms past the epoch.
 */
#include <array>
#include <chrono>
#include <cstdio>

#include "lan/etat.hpp"
#include "platform/plateforme.hpp"

namespace zorvel {

std::string horodatage_iso_utc() {
    using namespace std::chrono;
    const std::int64_t brut = plateforme::maintenant_ms();
    // A negative reading is clamped to the epoch rather than giving a date before it.
    const sys_time<milliseconds> instant{milliseconds{brut > 0 ? brut : 0}};
    const auto jour = floor<days>(instant);
    const year_month_day date{jour};
    const hh_mm_ss heure{instant - jour};
    std::array<char, 48> texte{};
    std::snprintf(texte.data(), texte.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(heure.hours().count()),
                  static_cast<int>(heure.minutes().count()), static_cast<int>(heure.seconds().count()),
                  static_cast<int>(heure.subseconds().count()));
    return texte.data();
}

}  // namespace zorvel
