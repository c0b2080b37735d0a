/*
 * Compares the opens of the pattern's two candles with no tolerance, so 10.0 against 10.01 fails,
 * as does a NaN.
 */
#pragma once
// Equal opens, exactly.
#include <cmath>
#include <cstdint>

#include "candle_indicators/candle_patterns/measures.hpp"

namespace orvik::candle_indicators::candle_patterns::two_bar::bearishseparatinglines {

inline bool calc(const Bars& b) {
  return b.o(2) == b.o(1);
}

}  // namespace orvik::candle_indicators::candle_patterns::two_bar::bearishseparatinglines
