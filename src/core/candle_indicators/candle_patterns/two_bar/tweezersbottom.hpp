/*
 * Decides the pattern from the lows of bars 1 and 2 alone; bar 0 plays no part.
 */
#pragma once
// Equal lows, exactly.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::tweezersbottom {

inline bool calc(const Bars& b) {
  return b.l(2) == b.l(1);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::tweezersbottom
