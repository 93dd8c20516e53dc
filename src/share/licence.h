// The licence, as both programs' --version tells it.
#pragma once

#include <string_view>

namespace tally {

constexpr std::string_view licenceLines = "Licence: MIT\n"
                                          "Copyright (c) 2026 the tally developers\n";

} // namespace tally
