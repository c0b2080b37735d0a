/*
 * Tests the closes, not the lows, of the pattern's two candles; a NaN in either makes it fail.
 */
#pragma once
// Equal closes, exactly.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::matchinglow {

inline bool calc(const Bars& b) {
  return b.c(2) == b.c(1);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::matchinglow
