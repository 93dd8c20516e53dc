/*
 * Finds a switch by walking the name table; an unknown name gives none.
 */
#include "settings/statistic_names.h"

namespace tally {

std::optional<Statistic> findStatistic(std::string_view name) {
    for (const auto& entry : statisticNames) {
        if (entry.name == name) return entry.statistic;
    }
    return std::nullopt;
}

} // namespace tally
