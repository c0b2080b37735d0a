#pragma once
// The first close stands above the fast close average.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::risingwindow {

inline bool calc(const Bars& b) {
  return b.c(1) > b.E;
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::risingwindow
