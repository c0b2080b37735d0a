#pragma once
// The last body does not exceed the first.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::three_bar::deliberation {

inline bool calc(const Bars& b) {
  return !(std::fabs(b.o(3) - b.c(3)) > std::fabs(b.o(1) - b.c(1)));
}

}  // namespace orvik::candle_indicators::candle_patterns::three_bar::deliberation
