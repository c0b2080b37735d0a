#pragma once
// The first close stands under the fast close average.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::fallingwindow {

inline bool calc(const Bars& b) {
  return b.E > b.c(1);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::fallingwindow
