#include "settings/statistic_names.h"

namespace tally {

std::string_view statisticName(Statistic s) {
    return statisticNames[static_cast<std::size_t>(s)].name;
}

std::optional<Statistic> findStatistic(std::string_view name) {
    for (const auto& entry : statisticNames) {
        if (entry.name == name) return entry.statistic;
    }
    return std::nullopt;
}

} // namespace tally
