#pragma once
// The last body covers the span from the first open to the second close and
// differs from it.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::four_bar::bearishthreelinestrike {

inline bool calc(const Bars& b) {
  const double top4 = b.top(4), bottom4 = b.bottom(4);
  const double top = std::fmax(b.o(1), b.c(2)), bottom = std::fmin(b.o(1), b.c(2));
  if (top4 == top && bottom4 == bottom) return false;
  return bottom4 <= bottom && top <= top4;
}

}  // namespace orvik::candle_indicators::candle_patterns::four_bar::bearishthreelinestrike
